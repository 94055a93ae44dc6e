#include <cstdio>
#include <string>
#include <vector>

#include "failure/session.h"
#include "os/platform.h"
#include "os/posix_host.h"
#include "run/run_sequence.h"
#include "run/set_up_check.h"
#include "run/startup.h"
#include "screen/break_signal.h"
#include "screen/host_screen.h"
#include "screen/screen.h"

namespace {

// `tavrimex --check`: a plain report on standard output, the failing check
// on standard error; the screen is never drawn, and a break only sets the
// flag the check looks at, so that its scratch folder goes at every end.
int Check(tavrimex::Platform& platform, const tavrimex::CommandLine& command_line) {
  tavrimex::Screen unseen;
  tavrimex::SignalBreak breaks(-1);
  unseen.SetBreakSource(&breaks);
  tavrimex::Session session(platform, unseen);
  const tavrimex::CheckReport checked = tavrimex::CheckSetUp(session, command_line);
  for (const std::string& line : checked.report) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  for (const std::string& line : checked.errors) {
    std::fprintf(stderr, "tavrimex: %s\n", line.c_str());
  }
  return checked.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  tavrimex::PosixHost host;
  tavrimex::Platform platform(host);
  tavrimex::CommandLine command_line;
  if (argc > 0 && argv[0] != nullptr) command_line.program_path = argv[0];
  command_line.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (tavrimex::AsksForCheck(command_line)) return Check(platform, command_line);
  tavrimex::HostScreen host_screen;
  tavrimex::Session session(platform, host_screen.screen());
  const tavrimex::RunOutcome outcome = tavrimex::RunSequence(session, command_line);
  host_screen.Finish();
  // Once the screen is restored, what failed, as the system's tools say it.
  for (const std::string& detail : outcome.details) {
    std::fprintf(stderr, "tavrimex: %s\n", detail.c_str());
  }
  return outcome.exit_code;
}
