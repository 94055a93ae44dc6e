#pragma once

#include <optional>
#include <string>
#include <vector>

#include "calendar/stamps.h"
#include "failure/installation.h"

namespace tavrimex {

struct Session;

struct CommandLine {
  std::string program_path;            // argv[0]: how the program was started
  std::vector<std::string> arguments;  // the command line, without the program
};

// After the status screen has started: argument check, roll-over gate, the
// program's folder and configuration, the caller log's presence and free
// space, the count-file path and the banner. Gives what it found; nothing
// on a day that is not the first of a month, when the run ends with exit
// code 0. Ends the run on every failure.
std::optional<Installation> StartUp(Session& session, const CommandLine& command_line,
                                    const RunStamp& stamp);

}  // namespace tavrimex
