#pragma once

#include <string>
#include <string_view>

namespace tavrimex {

struct CallerLog;
struct RolloverFiles;
struct RunState;
struct Session;
class FolderLock;

// Deletes the count file, then cuts the caller log `log`, whose roll-over's
// files are `files`, to the lines of the day or writes a fresh log, either
// through CALLER.$$$ (callerlog/log_rewrite.h); gives the run's one-line
// summary. `archive_base` is the archive the archiver made (empty: none), a
// file of the roll-over that the count file must not be. `lock` holds the
// log's folder and its journal (taken before the head scan) and is let go
// once the copy is erased.
[[nodiscard]] std::string RewriteLog(Session& session, const RunState& st, const CallerLog& log,
                                     const RolloverFiles& files, std::string_view archive_base,
                                     FolderLock& lock);

}  // namespace tavrimex
