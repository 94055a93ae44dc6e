#include "run/startup.h"

#include <cstdint>

#include "calendar/rollover_gate.h"
#include "calendar/stamps.h"
#include "console/status_screen.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/dos_error.h"
#include "os/dos_path.h"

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

// The configuration file's two lines.
void ReadConfiguration(Session& s, RunFacts& facts) {
  Installation& in = facts.installation;
  // The sysop writes this file with an editor of today: LF alone ends a
  // line too.
  // A failed read ends the reading (the switches stay empty after a failed
  // first line); the file is closed whatever failed.
  int error = s.input.TryReadEditedLine(in.archiver_command, kArchiverCommandCapacity);
  if (error == 0)
    error = s.input.TryReadEditedLine(in.archiver_switches, kArchiverSwitchesCapacity);
  const int closed = s.input.TryClose();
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
// PATH) and opens TAVRIMEX.CFG there.
void LocateHome(Session& session, const CommandLine& command_line, RunFacts& facts) {
  std::string& home_dir = facts.installation.home_dir;
  const std::string self = session.platform.LocateSelf(command_line.program_path);
  if (self.empty()) RaiseError(session, Condition::kSelfNotFound, facts);
  // The folder is shown upper-cased, but its files are looked up where the
  // program was found, not in a folder whose name differs only in case.
  const std::string host_home = self.substr(0, self.find_last_of('/') + 1);
  home_dir = UpperCase(host_home);
  session.platform.KeepSpelling(host_home);

  const std::string config = home_dir + std::string(kConfigName);
  if (session.platform.FindFirst(config, attr::kSearchAll).error == dos::kNoMoreFiles) {
    RaiseError(session, Condition::kConfigMissing, facts);
  }
  session.input.SetName(config);
  if (session.input.TryOpen() != 0) RaiseError(session, Condition::kConfigMissing, facts);
}

}  // namespace

std::optional<Installation> StartUp(Session& session, const CommandLine& command_line,
                                    const RunStamp& stamp) {
  RunFacts facts{StampText(stamp.date, stamp.time), {}};
  Installation& in = facts.installation;
  if (Argument(command_line, 1).empty()) {
    RaiseError(session, Condition::kBadCommandLine, facts);
  }
  if (!PassesRolloverGate(session, stamp.date)) return std::nullopt;
  LocateHome(session, command_line, facts);
  ReadConfiguration(session, facts);

  in.log_path = UpperCase(Argument(command_line, 1));
  session.platform.KeepSpelling(Argument(command_line, 1));
  CheckCallerLog(session, facts);

  if (const std::string count_file = Argument(command_line, 2); !count_file.empty()) {
    in.count_file_path = UpperCase(count_file);
    session.platform.KeepSpelling(count_file);
  }
  session.status.ShowBanner();
  return in;
}

}  // namespace tavrimex
