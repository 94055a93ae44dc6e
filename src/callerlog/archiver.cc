#include "callerlog/archiver.h"

#include <optional>
#include <vector>

#include "callerlog/caller_log.h"
#include "callerlog/journal.h"
#include "callerlog/log_folder.h"
#include "console/status_screen.h"
#include "failure/error_catalogue.h"
#include "os/dos_error.h"
#include "os/error_detail.h"
#include "os/file_identity.h"
#include "os/file_system_sync.h"
#include "os/folder_lock.h"
#include "os/platform.h"
#include "os/run_end.h"
#include "screen/screen.h"

namespace tavrimex {
namespace {

constexpr std::string_view kSystemShell = "/bin/sh";
constexpr const char* kRunsAgain = "; the next run of this node runs it again";

// The archiver's exit status and, where it is clear what to do, what: an
// archive that an archiver cut off left empty is refused by some archivers
// on every later run until it is removed.
std::string ExitDetail(const std::string& folder, std::string_view archive_base,
                       const ProgramResult& run) {
  std::string detail = "the archiver " + ProgramEndText(run);
  for (const std::string& empty : EmptyFilesByPrefix(folder, archive_base)) {
    detail += "; " + empty + " is empty: remove it and run again";
  }
  return detail;
}

// An entry of the archive's prefix (EntriesByPrefix matched it, ignoring
// case) that is the archive's name, or that name, a dot and more.
bool TakenByArchive(std::string_view name, std::string_view base) {
  return name.size() == base.size() || name[base.size()] == '.';
}

}  // namespace

std::string ArchiveNamesRefusal(const std::string& host_folder, std::string_view archive_base,
                                ArchiveMoment moment) {
  std::vector<std::string> entries;
  EndRunOn(EntriesByPrefix(host_folder, archive_base, entries));
  std::string empty;  // an empty file of the archive's names, when none holds anything
  bool any = false, filled = false;
  for (const std::string& path : entries) {
    if (!TakenByArchive(path.substr(path.find_last_of('/') + 1), archive_base)) continue;
    const auto facts = EntryOf(path);
    if (!facts) continue;
    const bool plain = facts->kind == EntryFacts::Kind::kRegular;
    if (moment == ArchiveMoment::kBefore) {
      if (!plain) {
        return path + " is " + std::string(KindName(facts->kind)) +
               ": the archiver would write through it";
      }
      continue;
    }
    if (!plain || facts->links != 1) {
      return path + " is " +
             (!plain ? std::string(KindName(facts->kind))
                     : "a file with " + std::to_string(facts->links) + " names") +
             ": not an archive the log may be cut after";
    }
    any = true;
    if (facts->size > 0) filled = true;
    if (facts->size == 0 && empty.empty()) empty = path;
  }
  // An archiver that made nothing but empty files made no archive; an empty
  // leftover (a temporary name a killed archiver left) beside one that holds
  // the log stops nothing.
  if (moment == ArchiveMoment::kAfter && any && !filled) {
    return empty + " is empty: not an archive the log may be cut after";
  }
  return {};
}

std::string ArchiverInterpreter(Platform& platform) {
  std::string comspec = platform.GetEnv("COMSPEC");
  return comspec.empty() ? std::string(kSystemShell) : comspec;
}

std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string ArchiverCommandLine(std::string_view command, std::string_view switches,
                                std::string_view archive_path, std::string_view log_path) {
  std::string line(command);
  line += ' ';
  line += switches;
  line += ' ';
  line += ShellQuote(archive_path);
  line += ' ';
  line += ShellQuote(log_path);
  line += " > /dev/null";
  return line;
}

std::optional<ArchiverFailure> RunArchiver(const ArchiverServices& services,
                                           const Installation& installation, const CallerLog& log,
                                           const RolloverFiles& files,
                                           std::string_view archive_base, ArchiverTurn turn) {
  Platform& platform = services.platform;
  services.status.Archiving(installation.archiver_command, log.path());

  // The child gets host paths; the paths it is given are never cut, and
  // quoting keeps blanks and shell characters in them from changing what
  // runs. The configured command and switches are the sysop's own.
  const std::string& host_folder = files.folder;
  const std::string archive_path =
      (host_folder == "/" ? host_folder : host_folder + "/") + std::string(archive_base);
  const std::string& log_path = files.log;
  const std::vector<std::string> args = {
      "-c", ArchiverCommandLine(installation.archiver_command, installation.archiver_switches,
                                archive_path, log_path)};

  // The screen is drawn first, so that the child's own output lands below
  // what the run drew, and the child gets the terminal as the run found it.
  // The archive is never more readable than the log: the archiver's mask
  // also takes away every permission bit the log lacks.
  const auto log_bits = PermissionBitsOf(log_path);
  const std::optional<unsigned> withheld =
      log_bits ? std::optional<unsigned>(0777 & ~*log_bits) : std::nullopt;
  services.screen.BeforeChild();
  // The archiver keeps the folder's lock while it lives: a run killed
  // meanwhile leaves the folder locked until the archiver's tree is gone.
  // Its number goes into the record, for a run that waits.
  ChildOptions child;
  child.withheld = withheld;
  child.inherited_fd = turn.lock.fd();
  child.started = [&](int pid) {
    turn.record.archiver_process = pid;
    turn.journal.Write(turn.record);
  };
  const ProgramResult run = platform.RunProgram(ArchiverInterpreter(platform), args, child);
  services.screen.AfterChild();
  if (run.stopped_by != 0) {
    // Stopped: the archiver's whole tree has ended with it, and the record
    // says where, for the next run, which runs the archiver again.
    turn.record.archiver_process = 0;
    turn.record.note = "stopped by " + SignalName(run.stopped_by) + " during the archiver";
    turn.journal.Write(turn.record);
    throw RunEnd{dos::kUserBreak, "stopped by " + SignalName(run.stopped_by) +
                                      " during the archiver; the next run of this node "
                                      "finishes the roll-over"};
  }
  // The record stays at its first step: the next run of this node runs
  // the archiver again.
  if (run.exit_word != 0) {
    return ArchiverFailure{Condition::kArchiverExitCode,
                           ExitDetail(host_folder, archive_base, run) + kRunsAgain};
  }
  if (run.service_error != 0) {
    return ArchiverFailure{Condition::kArchivingFailed,
                           NotedDetail(run.service_error) + kRunsAgain};
  }
  // Whoever may write the folder may have planted a link or a FIFO under
  // the archive's name meanwhile: the archive must be files of the folder.
  const auto log_facts = EntryOf(log_path);
  const ArchiveMoment after =
      log_facts && log_facts->size == 0 ? ArchiveMoment::kAfterAnEmptyLog : ArchiveMoment::kAfter;
  if (std::string refused = ArchiveNamesRefusal(host_folder, archive_base, after);
      !refused.empty()) {
    return ArchiverFailure{Condition::kRolloverRefused, std::move(refused)};
  }
  // The archive is the only full copy of the log once the trim begins: it
  // is on the disk before the log is touched. Only the archive's files
  // and their folder are synced, so that another program's unwritten data
  // on the same disk does not hold the roll-over up; the whole file system
  // only for a set-up that writes its archive elsewhere.
  bool found = false;
  EndRunOn(SyncFilesByPrefix(host_folder, archive_base, found));
  if (!found) EndRunOn(SyncFileSystem(host_folder));
  return std::nullopt;
}

}  // namespace tavrimex
