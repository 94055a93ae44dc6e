#pragma once

#include <optional>
#include <string>
#include <vector>

#include "calendar/stamps.h"
#include "failure/installation.h"

namespace tavrimex {

struct RunFacts;
struct Session;

struct CommandLine {
  std::string program_path;            // argv[0]: how the program was started
  std::vector<std::string> arguments;  // the command line, without the program
};

// "node 1" for a command line that names the caller log CALLER1: which of
// a board's runs a failure belongs to; empty without a caller log or for a
// node number out of range.
std::string NodeLabel(const CommandLine& command_line);

// Where the records of a run go before start-up has checked the program's
// folder: that folder when it holds TAVRIMEX.CFG, else empty (the working
// folder, as RecordFolder has it).
std::string RecordsHome(Session& session, const CommandLine& command_line);

// Before the run: `--help` or `-h` shows the help screen, `--version` the
// program's version, on any day and with no record. False for any other
// command line.
bool AnswerOption(Session& session, const CommandLine& command_line);

// After the status screen has started: argument check, roll-over gate, the
// program's folder and configuration, the caller log's presence and free
// space, the count-file path and the banner. Gives what it found; nothing
// on a day that is not the first of a month, when the run ends with exit
// code 0. Ends the run on every failure.
std::optional<Installation> StartUp(Session& session, const CommandLine& command_line,
                                    const RunStamp& stamp);

// What a roll-over of the command line's log would run with, found as
// StartUp finds it on the 1st (the program's folder, TAVRIMEX.CFG, the log's
// presence and free space, the count file's path) into `facts`; nothing is
// shown or changed on the way. A failure goes to the catalogue.
struct RunFacts;
void FindInstallation(Session& session, const CommandLine& command_line, RunFacts& facts);

}  // namespace tavrimex
