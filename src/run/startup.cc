#include "run/startup.h"

#include <cstdint>

#include "calendar/rollover_gate.h"
#include "calendar/stamps.h"
#include "callerlog/folder_turn.h"
#include "callerlog/log_identity.h"
#include "console/status_screen.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/dos_error.h"
#include "os/dos_path.h"
#include "os/text_file.h"

namespace tavrimex {
namespace {

constexpr std::string_view kConfigName = "TAVRIMEX.CFG";
constexpr std::size_t kArchiverCommandCapacity = 255;
constexpr std::size_t kArchiverSwitchesCapacity = 24;

// The shell has already split the command line, so an argument is one argv
// element; an empty one counts as absent.
std::string Argument(const CommandLine& command_line, std::size_t n) {
  const auto& arguments = command_line.arguments;
  return n <= arguments.size() ? arguments[n - 1] : std::string();
}

// The configuration file's two lines, from `config` opened by LocateHome.
void ReadConfiguration(Session& s, TextFile& config, RunFacts& facts) {
  Installation& in = facts.installation;
  // The sysop writes this file with an editor of today: LF alone ends a
  // line too.
  // A failed read ends the reading (the switches stay empty after a failed
  // first line); the file is closed whatever failed.
  int error = config.TryReadEditedLine(in.archiver_command, kArchiverCommandCapacity);
  if (error == 0) error = config.TryReadEditedLine(in.archiver_switches, kArchiverSwitchesCapacity);
  const int closed = config.TryClose();
  if (error != 0 || closed != 0) RaiseError(s, Condition::kConfigReadFailed, facts);
}

// The caller log must exist, and its file system must have room for a copy
// of it (the archive). A search that failed otherwise than with "no such
// file" gives no size; 0 is compared then, and the head scan meets the
// failure when it opens the log.
void CheckCallerLog(Session& s, const RunFacts& facts) {
  const std::string& log_path = facts.installation.log_path;
  const DirSearch found = s.platform.FindFirst(log_path, attr::kSearchAll);
  if (found.error == dos::kNoMoreFiles) RaiseError(s, Condition::kLogNotFound, facts);
  const std::int64_t size = found.error == 0 ? found.entry.size : 0;
  if (s.platform.FreeSpace(log_path) < size) RaiseError(s, Condition::kFreeSpaceShort, facts);
}

// Finds the program's folder (from the path it was started by, else along
// PATH) and opens TAVRIMEX.CFG there in `config`.
void LocateHome(Session& session, const CommandLine& command_line, TextFile& config,
                RunFacts& facts) {
  std::string& home_dir = facts.installation.home_dir;
  const std::string self = session.platform.LocateSelf(command_line.program_path);
  if (self.empty()) RaiseError(session, Condition::kSelfNotFound, facts);
  // The folder is shown upper-cased, but its files are looked up where the
  // program was found, not in a folder whose name differs only in case.
  const std::string host_home = self.substr(0, self.find_last_of('/') + 1);
  home_dir = UpperCase(host_home);
  session.platform.KeepSpelling(host_home);

  const std::string config_path = home_dir + std::string(kConfigName);
  if (session.platform.FindFirst(config_path, attr::kSearchAll).error == dos::kNoMoreFiles) {
    RaiseError(session, Condition::kConfigMissing, facts);
  }
  config.SetName(config_path);
  if (config.TryOpen() != 0) RaiseError(session, Condition::kConfigMissing, facts);
}

// Where the records of a run go before start-up has checked the program's
// folder: that folder when it holds TAVRIMEX.CFG, else the working folder.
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

// A roll-over of the log's folder that was cut off is finished before
// anything else, on any day: the board goes on logging callers meanwhile.
void FinishCutOffRolloverOf(Session& session, const CommandLine& command_line,
                            const std::string& log_path, RunFacts facts) {
  const std::string log_dir = SplitLogPath(log_path).dir;
  if (!JournalPending(session.platform, log_dir)) return;
  facts.installation.home_dir = RecordsHome(session, command_line);
  FinishCutOffRollover(session, facts, log_dir);
}

}  // namespace

std::optional<Installation> StartUp(Session& session, const CommandLine& command_line,
                                    const RunStamp& stamp) {
  RunFacts facts;
  facts.stamp = StampText(stamp.date, stamp.time);
  Installation& in = facts.installation;
  if (Argument(command_line, 1).empty()) {
    RaiseError(session, Condition::kBadCommandLine, facts);
  }
  const std::string log_path = UpperCase(Argument(command_line, 1));
  session.platform.KeepSpelling(Argument(command_line, 1));
  FinishCutOffRolloverOf(session, command_line, log_path, facts);
  if (!IsRolloverDay(stamp.date)) {
    session.status.ShowDates(DatesShown::kNotRolloverDay, DateText(stamp.date),
                             DateText(NextRolloverDate(stamp.date)));
    return std::nullopt;
  }
  TextFile config(session.platform);
  LocateHome(session, command_line, config, facts);
  ReadConfiguration(session, config, facts);

  in.log_path = log_path;
  CheckCallerLog(session, facts);

  if (const std::string count_file = Argument(command_line, 2); !count_file.empty()) {
    in.count_file_path = UpperCase(count_file);
    session.platform.KeepSpelling(count_file);
  }
  session.status.ShowBanner();
  return in;
}

}  // namespace tavrimex
