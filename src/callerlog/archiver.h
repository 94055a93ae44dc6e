#pragma once

#include <string>
#include <string_view>

namespace tavrimex {

struct CallerLog;
class FolderLock;
class Journal;
struct RolloverFiles;
struct RolloverRecord;
struct RunState;
struct Session;

// What the archiver's run takes of the roll-over: the folder's lock, which
// the archiver keeps while it lives (so that no second archiving of the log
// starts beside one that outlives a killed run), and the journal record
// that gets its process number, for a run that waits.
struct ArchiverTurn {
  Journal& journal;
  FolderLock& lock;
  RolloverRecord& record;
};

// Has the command interpreter run the archiver `st` names over the whole
// caller log `log` (on the host `files.log`), into the archive
// `archive_base` in the log's folder; returns only when it ran and ended
// with 0, and its archive is on the disk. A break while it runs ends its
// whole tree and then the run, the record left for the next run.
void RunArchiver(Session& session, const RunState& st, const CallerLog& log,
                 const RolloverFiles& files, std::string_view archive_base, ArchiverTurn turn);

// `text` in single quotes for the shell, each "'" written as '\''.
std::string ShellQuote(std::string_view text);

// What the interpreter is told to run: the configured command and switches
// as written, then the archive and log paths quoted, output discarded.
std::string ArchiverCommandLine(std::string_view command, std::string_view switches,
                                std::string_view archive_path, std::string_view log_path);

}  // namespace tavrimex
