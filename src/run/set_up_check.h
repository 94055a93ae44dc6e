#pragma once

#include <string>
#include <vector>

namespace tavrimex {

struct Session;
struct CommandLine;

// What `tavrimex --check CALLERLOG [COUNTFILE]` found: the report for
// standard output, and, when the next roll-over would not go through, the
// failing check and what failed in the system's terms, for standard error.
struct CheckReport {
  int exit_code = 0;  // 0: it will go through; 1: a check failed; 255: a break
  std::vector<std::string> report;
  std::vector<std::string> errors;
};

// Whether the command line asks for the check.
bool AsksForCheck(const CommandLine& command_line);

// Every check the 1st makes of the set-up (the program's folder and
// TAVRIMEX.CFG, the log, its node number and free space, whether the log's
// folder takes the copy and the lock, the count file, the folder's journal
// and the roll-over it owes), judged without creating or changing anything
// of the board; then the configured archiver run for real on a copy of the
// log's first lines in a scratch folder below TMPDIR, its archive looked
// at; the folder is removed at every end, a break included. No error
// record is written and nothing is shown on the screen.
CheckReport CheckSetUp(Session& session, const CommandLine& command_line);

}  // namespace tavrimex
