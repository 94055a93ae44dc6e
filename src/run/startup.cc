#include "run/startup.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "calendar/rollover_gate.h"
#include "calendar/stamps.h"
#include "callerlog/folder_turn.h"
#include "callerlog/log_folder.h"
#include "callerlog/log_identity.h"
#include "callerlog/rollover.h"
#include "console/status_screen.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/dos_error.h"
#include "os/dos_path.h"
#include "os/error_detail.h"
#include "os/run_end.h"
#include "os/run_identity.h"
#include "os/text_file.h"

namespace tavrimex {
namespace {

constexpr std::string_view kConfigName = "TAVRIMEX.CFG";
constexpr std::size_t kArchiverCommandCapacity = 255;
constexpr std::size_t kArchiverSwitchesCapacity = 24;
// An editor may begin a UTF-8 file with a byte-order mark; it is no part
// of the archiver's name.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr int kHighestNode = 999;
constexpr std::string_view kUsage =
    "usage: tavrimex CALLERLOG [COUNTFILE], tavrimex --check CALLERLOG [COUNTFILE]";

// The shell has already split the command line, so an argument is one argv
// element; an empty one counts as absent.
std::string Argument(const CommandLine& command_line, std::size_t n) {
  const auto& arguments = command_line.arguments;
  return n <= arguments.size() ? arguments[n - 1] : std::string();
}

[[noreturn]] void RefuseConfig(Session& s, RunFacts& facts, const std::string& problem) {
  const std::string config = facts.installation.home_dir + std::string(kConfigName);
  facts.config_problem = problem;
  facts.detail = s.platform.ToHost(config) + ": " + problem;
  RaiseError(s, Condition::kConfigInvalid, facts);
}

std::string LongerThan(int line, std::size_t capacity) {
  return "line " + std::to_string(line) + " is longer than " + std::to_string(capacity) +
         " characters";
}

// The configuration file's two lines, from `config` opened by LocateHome.
// A line cut to its capacity would run another command than the sysop
// wrote (a cut switch can send the archive to standard output, and the log
// is trimmed with no archive): such a line, and a missing archiver, are
// refused before anything changes.
void ReadConfiguration(Session& s, TextFile& config, RunFacts& facts) {
  Installation& in = facts.installation;
  // The sysop writes this file with an editor of today: LF alone ends a
  // line too. One character more than a line may hold tells that it is
  // too long.
  // A failed read ends the reading (the switches stay empty after a failed
  // first line); the file is closed whatever failed.
  int error = config.TryReadEditedLine(in.archiver_command,
                                       kByteOrderMark.size() + kArchiverCommandCapacity + 1);
  if (in.archiver_command.starts_with(kByteOrderMark)) {
    in.archiver_command.erase(0, kByteOrderMark.size());
  }
  if (error == 0) {
    error = config.TryReadEditedLine(in.archiver_switches, kArchiverSwitchesCapacity + 1);
  }
  const int closed = config.TryClose();
  if (error != 0 || closed != 0) {
    facts.detail = NotedDetail(error != 0 ? error : closed);
    RaiseError(s, Condition::kConfigReadFailed, facts);
  }
  if (in.archiver_command.empty()) RefuseConfig(s, facts, "line 1 (the archiver) is empty");
  // A NUL byte ends the command the shell is given where it stands, and
  // goes into the record as it is: a file saved as UTF-16 holds one in
  // every other byte.
  for (const int line : {1, 2}) {
    const std::string& text = line == 1 ? in.archiver_command : in.archiver_switches;
    if (text.find('\0') != std::string::npos) {
      RefuseConfig(s, facts,
                   "line " + std::to_string(line) + " holds NUL bytes (saved as UTF-16?)");
    }
  }
  if (in.archiver_command.size() > kArchiverCommandCapacity) {
    RefuseConfig(s, facts, LongerThan(1, kArchiverCommandCapacity));
  }
  if (in.archiver_switches.size() > kArchiverSwitchesCapacity) {
    RefuseConfig(s, facts, LongerThan(2, kArchiverSwitchesCapacity));
  }
}

// The caller log must exist, and its file system must have room for a copy
// of it (the archive). A search that failed otherwise than with "no such
// file" gives no size; 0 is compared then, and the head scan meets the
// failure when it opens the log.
void CheckCallerLog(Session& s, RunFacts& facts) {
  const std::string& log_path = facts.installation.log_path;
  const DirSearch found = s.platform.FindFirst(log_path, attr::kSearchAll);
  if (found.error == dos::kNoMoreFiles) {
    facts.detail = SystemErrorText(s.platform.ToHost(log_path), ENOENT);
    RaiseError(s, Condition::kLogNotFound, facts);
  }
  // A folder of the log's path is missing: the log is what the sysop
  // named, not the lock file the run would open first in that folder.
  if (found.error == dos::kPathNotFound && !HasDriveLetter(log_path)) {
    throw RunEnd{dos::kPathNotFound, SystemErrorText(s.platform.ToHost(log_path), ENOENT)};
  }
  const std::int64_t size = found.error == 0 ? found.entry.size : 0;
  if (const std::int64_t free = s.platform.FreeSpace(log_path); free < size) {
    if (HasDriveLetter(log_path)) {
      facts.detail = log_path + ": a drive letter names no folder here";
    } else {
      facts.detail =
          s.platform.ToHost(log_path) + ": " + std::to_string(size) +
          " bytes, and its file system has " +
          (free < 0 ? "no free space it can tell" : std::to_string(free) + " bytes free");
    }
    RaiseError(s, Condition::kFreeSpaceShort, facts);
  }
}

// Finds the program's folder (from the path it was started by, else along
// PATH) and opens TAVRIMEX.CFG there in `config`.
void LocateHome(Session& session, const CommandLine& command_line, TextFile& config,
                RunFacts& facts) {
  std::string& home_dir = facts.installation.home_dir;
  const std::string self = session.platform.LocateSelf(command_line.program_path);
  if (self.empty()) {
    const std::string cwd = session.platform.host().CurrentDir();
    facts.detail = "the program's own file is neither in " +
                   (cwd.empty() ? "the working folder (gone)" : cwd) +
                   " nor along PATH: start it by its path";
    RaiseError(session, Condition::kSelfNotFound, facts);
  }
  // The folder is shown upper-cased, but its files are looked up where the
  // program was found, not in a folder whose name differs only in case.
  const std::string host_home = self.substr(0, self.find_last_of('/') + 1);
  home_dir = UpperCase(host_home);
  session.platform.KeepSpelling(host_home);

  const std::string config_path = home_dir + std::string(kConfigName);
  if (session.platform.FindFirst(config_path, attr::kSearchAll).error == dos::kNoMoreFiles) {
    facts.detail = SystemErrorText(session.platform.ToHost(config_path), ENOENT);
    RaiseError(session, Condition::kConfigMissing, facts);
  }
  config.SetName(config_path);
  if (const int error = config.TryOpen(); error != 0) {
    facts.detail = NotedDetail(error);
    RaiseError(session, Condition::kConfigMissing, facts);
  }
}

}  // namespace

std::string RecordsHome(Session& session, const CommandLine& command_line) {
  const std::string self = session.platform.LocateSelf(command_line.program_path);
  if (self.empty()) return {};
  const std::string host_home = self.substr(0, self.find_last_of('/') + 1);
  session.platform.KeepSpelling(host_home);
  const std::string home_dir = UpperCase(host_home);
  const DirSearch config =
      session.platform.FindFirst(home_dir + std::string(kConfigName), attr::kSearchAll);
  return config.error == 0 ? home_dir : std::string();
}

namespace {

// A working folder that is gone (removed while the run stood in it) leads
// a relative path nowhere: the run ends with "path not found" before it
// looks for anything, naming the path as typed, on any day.
void RefuseRelativePaths(Session& session, const CommandLine& command_line) {
  if (!session.platform.host().CurrentDir().empty()) return;
  const std::string& program = command_line.program_path;
  for (const std::string& path : {program.find('/') == std::string::npos ? std::string() : program,
                                  Argument(command_line, 1), Argument(command_line, 2)}) {
    if (path.empty() || IsPathSeparator(path[0]) || HasDriveLetter(path)) continue;
    throw RunEnd{dos::kPathNotFound,
                 path + ": a relative path, and the working folder is gone (removed?)"};
  }
}

// A copy stage of the log's folder that was cut off is finished before
// anything else, on any day: the board goes on logging callers meanwhile.
// Then what the log owes by its journal: on a day that is not the 1st, a
// roll-over of its own cut off before its copy, or a month it missed.
Owed LookAtJournalOf(Session& session, const CommandLine& command_line, const std::string& log_path,
                     const RunDate& date, RunFacts facts) {
  const std::string log_dir = SplitLogPath(log_path).dir;
  JournalState look = LookAtFolderJournal(session.platform, log_dir);
  if (look.OpenCopyStage() != nullptr) {
    facts.installation.home_dir = RecordsHome(session, command_line);
    const ActingAs acting(AccountOfFolder(session, facts, log_dir));
    FinishCutOffRollover(session, facts, log_dir);
    look = LookAtFolderJournal(session.platform, log_dir);
  }
  const std::string host_log = session.platform.ToHost(log_path);
  return OwedFor(look, host_log.substr(host_log.find_last_of('/') + 1), date);
}

}  // namespace

std::string NodeLabel(const CommandLine& command_line) {
  const std::string log = Argument(command_line, 1);
  if (log.empty()) return {};
  const std::int32_t node = NodeNumberOfPath(UpperCase(log));
  return node < 0 || node > kHighestNode ? std::string() : "node " + std::to_string(node);
}

bool AnswerOption(Session& session, const CommandLine& command_line) {
  const std::string option = Argument(command_line, 1);
  if (option == "--version") {
    session.status.ShowVersion("tavrimex " TAVRIMEX_VERSION);
    return true;
  }
  if (option != "--help" && option != "-h") return false;
  session.status.Started();
  ShowHelpScreen(session);
  return true;
}

std::optional<Installation> StartUp(Session& session, const CommandLine& command_line,
                                    const RunStamp& stamp) {
  RunFacts facts;
  facts.stamp = StampText(stamp.date, stamp.time);
  Installation& in = facts.installation;
  if (const std::string first = Argument(command_line, 1);
      first.empty() || first.starts_with("--")) {
    // A word that looks like an option and is none would be taken for a
    // log that is never there, on the 1st only: refused on every day.
    if (!first.empty()) facts.detail = first + ": no such option (" + std::string(kUsage) + ")";
    RaiseError(session, Condition::kBadCommandLine, facts);
  }
  in.node_label = NodeLabel(command_line);
  RefuseRelativePaths(session, command_line);
  const std::string log_path = UpperCase(Argument(command_line, 1));
  session.platform.KeepSpelling(Argument(command_line, 1));
  const Owed owed = LookAtJournalOf(session, command_line, log_path, stamp.date, facts);
  if (owed == Owed::kLaterThanToday && !IsRolloverDay(stamp.date)) {
    session.status.ShowRecovery("Rolled over in a month after today's, by its journal: ",
                                SplitLogPath(log_path).name);
  }
  if (!IsRolloverDay(stamp.date) && owed != Owed::kResume && owed != Owed::kCatchUp) {
    session.status.ShowDates(DatesShown::kNotRolloverDay, DateText(stamp.date),
                             DateText(NextRolloverDate(stamp.date)));
    return std::nullopt;
  }
  FindInstallation(session, command_line, facts);
  session.status.ShowBanner();
  return in;
}

void FindInstallation(Session& session, const CommandLine& command_line, RunFacts& facts) {
  Installation& in = facts.installation;
  if (Argument(command_line, 1).empty()) {
    RaiseError(session, Condition::kBadCommandLine, facts);
  }
  in.node_label = NodeLabel(command_line);
  session.platform.KeepSpelling(Argument(command_line, 1));
  TextFile config(session.platform);
  LocateHome(session, command_line, config, facts);
  ReadConfiguration(session, config, facts);

  in.log_path = UpperCase(Argument(command_line, 1));
  CheckCallerLog(session, facts);

  if (const std::string count_file = Argument(command_line, 2); !count_file.empty()) {
    in.count_file_path = UpperCase(count_file);
    session.platform.KeepSpelling(count_file);
  }
}

}  // namespace tavrimex
