#pragma once

#include <string>
#include <string_view>

namespace tavrimex {

struct CallerLog;
struct RolloverFiles;
struct RunState;
struct Session;

// Has the command interpreter run the archiver `st` names over the whole
// caller log `log` (on the host `files.log`), into the archive
// `archive_base` in the log's folder; returns only when it ran and ended
// with 0, and its archive is on the disk.
void RunArchiver(Session& session, const RunState& st, const CallerLog& log,
                 const RolloverFiles& files, std::string_view archive_base);

// `text` in single quotes for the shell, each "'" written as '\''.
std::string ShellQuote(std::string_view text);

// What the interpreter is told to run: the configured command and switches
// as written, then the archive and log paths quoted, output discarded.
std::string ArchiverCommandLine(std::string_view command, std::string_view switches,
                                std::string_view archive_path, std::string_view log_path);

}  // namespace tavrimex
