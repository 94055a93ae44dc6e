#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/installation.h"

namespace tavrimex {

class Platform;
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
  // A line of TAVRIMEX.CFG that would run another command than the sysop
  // wrote, were it cut to its capacity, or no archiver at all.
  kConfigInvalid,
  // A file of the roll-over that is not what it must be (a log with other
  // hard links, a link or a FIFO under the archive's name, a folder others
  // may write but whose owner is root): nothing is changed.
  kRolloverRefused,
};

inline constexpr std::string_view kErrorLogName = "TAVRIMEX.ERR";
// 62 asterisks.
inline constexpr std::string_view kSeparatorLine =
    "**************************************************************";
static_assert(kSeparatorLine.size() == 62);

// What the records and screens of the catalogue report: the run's stamp as
// "MM-DD-YYYY - HH:MM:SS" (" - " before it is taken) and what start-up has
// found so far. `detail` says in the system's terms what failed (a host
// path and the system's error text, the archiver's exit status), for
// standard error and a line of the record; empty, the condition's own. For
// kConfigInvalid `config_problem` names the line and its limit ("line 2 is
// longer than 24 characters").
struct RunFacts {
  std::string stamp = " - ";
  Installation installation;
  // What kFolderBusy, kRolloverUnfinished and kRolloverRefused name: the
  // lock file, or the log as its record names it; and the process that holds the lock, when
  // known (0 when not).
  std::string subject;
  int holder = 0;
  std::string detail = {};
  std::string config_problem = {};
};

// The folder of the error log a record meant for `folder` goes to: `folder`
// itself (a board path ending in "/"), or, when it is empty, the working
// folder. A working folder that is gone, or "/", takes no record: it goes
// to `fallback` (the program's folder when it holds TAVRIMEX.CFG, or
// empty), and nowhere when that is empty too.
std::optional<std::string> RecordFolder(Platform& platform, std::string_view folder,
                                        std::string_view fallback = {});

// Appends the condition's record to the error log in the program's folder
// (the working folder while that is not yet known, or holds no
// TAVRIMEX.CFG; none there when RecordFolder finds none), shows its error screen and ends the run
// with exit code 1 and the detail line: the node, then what failed. Never returns.
[[noreturn]] void RaiseError(Session& session, Condition condition, const RunFacts& facts);

// Appends a record of a finished recovery to the error log in the program's
// folder (the working folder while that is not known, as RecordFolder
// finds it): its header with the
// stamp, `lines`, and the closing separator. Written whole: a break waits
// until it is complete.
void RecordRecovery(Session& session, const RunFacts& facts, const std::vector<std::string>& lines);
// The help screen asked for on the command line: the syntax of the
// command-line error's screen under a title of its own, and the banner; no
// record.
void ShowHelpScreen(Session& session);

// "node 1: " + `what`, or `what` while the node is not known.
std::string WithNode(const Installation& installation, std::string_view what);

}  // namespace tavrimex
