#pragma once

namespace tavrimex {

struct Session;
class FolderLock;

// Node number and path split; then, with the log's folder locked in `lock`
// (held on for the rest of the roll-over), the recovery of a rewrite that was
// cut off and the already-rolled test of the caller log. True when the log is
// to be rolled over; false when it already was today (a log so recovered
// counts as rolled), the dates then shown: the run ends there, with 0.
[[nodiscard]] bool ScanLogHead(Session& session, FolderLock& lock);

}  // namespace tavrimex
