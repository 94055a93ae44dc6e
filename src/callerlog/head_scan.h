#pragma once

namespace tavrimex {

struct Session;
class FolderLock;

// Node number and path split; then, with the log's folder locked in `lock`
// (held on for the rest of the roll-over), the recovery of a rewrite that was
// cut off and the already-rolled test of the caller log. A log so recovered
// counts as rolled.
void ScanLogHead(Session& session, FolderLock& lock);

}  // namespace tavrimex
