/*
 * Builds the host, platform, screen and session, hands them with the command line to RunSequence,
 * and returns its exit code to the system.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "failure/session.h"
#include "os/platform.h"
#include "os/posix_host.h"
#include "run/run_sequence.h"
#include "run/startup.h"
#include "screen/host_screen.h"

int main(int argc, char** argv) {
  tavrimex::PosixHost host;
  tavrimex::Platform platform(host);
  tavrimex::HostScreen host_screen;
  tavrimex::Session session(platform, host_screen.screen());
  tavrimex::CommandLine command_line;
  if (argc > 0 && argv[0] != nullptr) command_line.program_path = argv[0];
  // Skips the program's name; with argc 0 both ends are argv, which gives an empty list.
  command_line.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  const tavrimex::RunOutcome outcome = tavrimex::RunSequence(session, command_line);
  host_screen.Finish();
  // Once the screen is restored, what failed, as the system's tools say it.
  for (const std::string& detail : outcome.details) {
    std::fprintf(stderr, "tavrimex: %s\n", detail.c_str());
  }
  return outcome.exit_code;
}
