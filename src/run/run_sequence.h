#pragma once

#include <string>
#include <vector>

namespace tavrimex {

struct Session;
struct CommandLine;

// How a run ended: the process's exit code, and the lines that say what
// failed (the node, then a host path and the system's error text, or the
// archiver's exit status), for standard error once the screen is restored;
// a second when the error log itself could not be written. None for the
// expected ends and a user break.
struct RunOutcome {
  int exit_code = 0;
  std::vector<std::string> details;
};

// The whole run: the phases in order, the closing summary, and every end
// passed once through the exit handler.
RunOutcome RunSequence(Session& session, const CommandLine& command_line);

}  // namespace tavrimex
