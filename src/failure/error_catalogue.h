#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "failure/installation.h"

namespace tavrimex {

struct Session;

// The failures the program detects itself. The values are internal: no
// number of theirs reaches a file, the screen or the exit code.
enum class Condition {
  kBadCommandLine,
  kSelfNotFound,
  kConfigMissing,
  kArchivingFailed,
  kFreeSpaceShort,
  kNodeOutOfRange,
  kConfigReadFailed,
  kLogNotFound,
  kNewLogCloseFailed,
  kArchiverExitCode,
  // Beyond the board's own catalogue: a folder's lock held too long by
  // another run, and a cut-off roll-over its journal cannot finish.
  kFolderBusy,
  kRolloverUnfinished,
};

inline constexpr std::string_view kErrorLogName = "TAVRIMEX.ERR";
// 62 asterisks.
inline constexpr std::string_view kSeparatorLine =
    "**************************************************************";
static_assert(kSeparatorLine.size() == 62);

// What the records and screens of the catalogue report: the run's stamp as
// "MM-DD-YYYY - HH:MM:SS" (" - " before it is taken) and what start-up has
// found so far.
struct RunFacts {
  std::string stamp = " - ";
  Installation installation;
  // What kFolderBusy and kRolloverUnfinished name: the lock file, or the
  // log as its record names it; and the process that holds the lock, when
  // known (0 when not).
  std::string subject;
  int holder = 0;
};

// Appends the condition's record to the error log in the program's folder
// (the working folder while that is not yet known), shows its error screen
// and ends the run with exit code 1. Never returns.
[[noreturn]] void RaiseError(Session& session, Condition condition, const RunFacts& facts);

// Appends a record of a finished recovery to the error log in the program's
// folder (the working folder while that is not known): its header with the
// stamp, `lines`, and the closing separator. Written whole: a break waits
// until it is complete.
void RecordRecovery(Session& session, const RunFacts& facts, const std::vector<std::string>& lines);

}  // namespace tavrimex
