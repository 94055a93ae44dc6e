#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "failure/error_catalogue.h"

namespace tavrimex {

struct CallerLog;
class FolderLock;
class Journal;
struct RolloverFiles;
class Platform;
struct RolloverRecord;
class Screen;
class StatusScreen;

// What the archiver's run takes of the roll-over: the folder's lock, which
// the archiver keeps while it lives (so that no second archiving of the log
// starts beside one that outlives a killed run), and the journal record
// that gets its process number, for a run that waits.
struct ArchiverTurn {
  Journal& journal;
  FolderLock& lock;
  RolloverRecord& record;
};

// What the archiver runs with: the platform that starts it, the screen that
// gives it the terminal, the status rows that say what runs.
struct ArchiverServices {
  Platform& platform;
  Screen& screen;
  StatusScreen& status;
};

// An archiving that made no archive: the catalogue's condition for it and
// what failed, in the system's terms.
struct ArchiverFailure {
  Condition condition;
  std::string detail;
};

// Why the entries of `host_folder` that the archive `archive_base` may take
// (its name, alone or followed by a dot and more, ignoring case) keep the
// roll-over from going on: before the archiver, one that is a link, a
// FIFO, a device or a folder (the archiver would write through it); after
// it, one that is not a regular file with one name, or none but empty files
// while the log is not empty. Empty when nothing keeps it.
enum class ArchiveMoment { kBefore, kAfter, kAfterAnEmptyLog };
[[nodiscard]] std::string ArchiveNamesRefusal(const std::string& host_folder,
                                              std::string_view archive_base, ArchiveMoment moment);

// Has the command interpreter run the archiver `installation` names over
// the whole caller log `log` (on the host `files.log`), into the archive
// `archive_base` in the log's folder. Nothing when it ran, ended with 0 and
// its archive is on the disk; else why not. A break while it runs ends its
// whole tree and then the run, the record left for the next run; other
// failures end the run with their DOS numbers.
[[nodiscard]] std::optional<ArchiverFailure> RunArchiver(
    const ArchiverServices& services, const Installation& installation, const CallerLog& log,
    const RolloverFiles& files, std::string_view archive_base, ArchiverTurn turn);

// The command interpreter that runs the archiver: COMSPEC, else /bin/sh.
std::string ArchiverInterpreter(Platform& platform);

// `text` in single quotes for the shell, each "'" written as '\''.
std::string ShellQuote(std::string_view text);

// What the interpreter is told to run: the configured command and switches
// as written, then the archive and log paths quoted, output discarded.
std::string ArchiverCommandLine(std::string_view command, std::string_view switches,
                                std::string_view archive_path, std::string_view log_path);

}  // namespace tavrimex
