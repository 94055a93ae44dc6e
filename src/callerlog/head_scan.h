#pragma once

#include <string>

#include "callerlog/caller_log.h"
#include "callerlog/log_folder.h"

namespace tavrimex {

struct RunState;
struct Session;
class FolderLock;

// What the head scan found: the caller log and its roll-over's files on the
// host, whether it is to be rolled over, and the line the scan stopped at.
struct HeadScan {
  bool to_roll = false;
  CallerLog log;
  RolloverFiles files;
  std::string last_line;
};

// Node number and path split of the installation's log path; then, with the
// log's folder locked in `lock` (held on for the rest of the roll-over), the
// finishing of a rewrite of the folder that was cut off, and the
// already-rolled test of the caller log. `to_roll` is true when the log is
// to be rolled over; false when it already was today, the dates then shown:
// the run ends there, with 0.
[[nodiscard]] HeadScan ScanLogHead(Session& session, const RunState& st, FolderLock& lock);

}  // namespace tavrimex
