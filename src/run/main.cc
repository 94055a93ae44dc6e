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
  command_line.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int exit_code = tavrimex::RunSequence(session, command_line);
  host_screen.Finish();
  return exit_code;
}
