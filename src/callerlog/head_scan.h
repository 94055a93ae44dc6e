#pragma once

#include <optional>
#include <string>

#include "callerlog/caller_log.h"
#include "callerlog/log_folder.h"
#include "callerlog/rollover_record.h"

namespace tavrimex {

class FolderLock;
class Journal;
struct RunState;
struct Session;

// What the head scan found: the caller log and its roll-over's files on the
// host, and the roll-over it owes, if any, at the step to go on from.
struct HeadScan {
  CallerLog log;
  RolloverFiles files;
  std::optional<RolloverRecord> owed;
};

// Node number and path split of the installation's log path; then, with the
// log's folder locked in `lock` (held on for the rest of the roll-over) and
// its journal loaded in `journal`, the finishing of a copy stage of the
// folder that was cut off, and what the log owes: a roll-over of its own
// cut off before its copy, resumed; a month it was not rolled in, caught
// up; on the 1st, for a log the journal has no month of, the already-rolled
// test of its head. Owing nothing, the dates are shown and the run ends
// there, with 0.
[[nodiscard]] HeadScan ScanLogHead(Session& session, const RunState& st, FolderLock& lock,
                                   Journal& journal);

// After a roll-over done: what the log owes still (a roll-over resumed
// from an earlier month leaves this month's owed).
[[nodiscard]] std::optional<RolloverRecord> StillOwed(Session& session, const RunState& st,
                                                      const HeadScan& scan, Journal& journal);

}  // namespace tavrimex
