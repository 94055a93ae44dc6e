#include "run/startup.h"

#include <cstdint>

#include "calendar/rollover_gate.h"
#include "calendar/stamps.h"
#include "console/console.h"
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
std::string Argument(const RunState& state, std::size_t n) {
  return n <= state.arguments.size() ? state.arguments[n - 1] : std::string();
}

void PrepareScreen(Session& s) {
  RunState& st = s.state;
  st.saved_attr = s.screen.TextAttribute();
  s.console.DetectDisplay();
  s.console.HideCursor();
  st.screen_row = s.screen.CursorRow();
  // Row 0 does not exist: on the top row this move is ignored and the
  // clearing blanks the top row from the cursor on.
  s.screen.MoveCursor(1, st.screen_row - 1);
  s.screen.ClearToLineEnd();
  s.screen.MoveCursor(2, st.screen_row);
  s.console.ColorWrite(Colour::kWhite, "Working...");
}

void ReadConfiguration(Session& s) {
  RunState& st = s.state;
  // The sysop writes this file with an editor of today: LF alone ends a
  // line too.
  st.archiver_command = s.input.ReadEditedLine(IoMode::kHeld, kArchiverCommandCapacity);
  st.archiver_switches = s.input.ReadEditedLine(IoMode::kHeld, kArchiverSwitchesCapacity);
  s.input.Close(IoMode::kHeld);
  if (s.platform.TakeIoError() != 0) RaiseError(s, Condition::kConfigReadFailed);
}

// The caller log must exist, and its file system must have room for a copy
// of it (the archive). A search that failed otherwise than with "no such
// file" gives no size; 0 is compared then, and the head scan meets the
// failure when it opens the log.
void CheckCallerLog(Session& s) {
  RunState& st = s.state;
  s.platform.service_error = 0;
  const auto entry = s.platform.FindFirst(st.log_name, attr::kSearchAll);
  if (s.platform.service_error == dos::kNoMoreFiles) RaiseError(s, Condition::kLogNotFound);
  const std::int64_t size = entry ? entry->size : 0;
  if (s.platform.FreeSpace(st.log_name) < size) RaiseError(s, Condition::kFreeSpaceShort);
}

void DrawStartBanner(Session& s) {
  for (int i = 0; i < 3; ++i) s.console.WriteLine();
  s.console.DrawBanner(BannerPlacement::kColumnOne);
  // Back over the eight line ends just written: the row of "Working...",
  // also when they scrolled the screen.
  s.state.screen_row = s.screen.CursorRow() - 8;
}

}  // namespace

void UpperCaseWorkLine(Session& session) {
  session.state.work_line = UpperCase(session.state.work_line);
}

void LocateHome(Session& session) {
  RunState& st = session.state;
  st.work_line.clear();
  st.home_dir.clear();
  const std::string self = session.platform.LocateSelf(st.program_path);
  if (self.empty()) RaiseError(session, Condition::kSelfNotFound);
  // The folder is shown upper-cased, but its files are looked up where the
  // program was found, not in a folder whose name differs only in case.
  const std::string host_home = self.substr(0, self.find_last_of('/') + 1);
  st.home_dir = UpperCase(host_home);
  session.platform.KeepSpelling(host_home);

  const std::string config = st.home_dir + std::string(kConfigName);
  session.platform.service_error = 0;
  session.platform.FindFirst(config, attr::kSearchAll);
  if (session.platform.service_error == dos::kNoMoreFiles) {
    RaiseError(session, Condition::kConfigMissing);
  }
  session.input.Assign(config);
  session.input.Reset(IoMode::kHeld);
  if (session.platform.TakeIoError() != 0) RaiseError(session, Condition::kConfigMissing);
}

void StartUp(Session& session) {
  RunState& st = session.state;
  PrepareScreen(session);
  MakeStamps(session);
  if (Argument(st, 1).empty()) RaiseError(session, Condition::kBadCommandLine);
  CheckRolloverDay(session);
  LocateHome(session);
  ReadConfiguration(session);

  st.work_line = Argument(st, 1);
  UpperCaseWorkLine(session);
  st.log_name = st.work_line;
  session.platform.KeepSpelling(Argument(st, 1));
  CheckCallerLog(session);

  st.count_file_path.clear();
  if (const std::string count_file = Argument(st, 2); !count_file.empty()) {
    st.work_line = count_file;
    UpperCaseWorkLine(session);
    st.count_file_path = st.work_line;
    session.platform.KeepSpelling(count_file);
  }
  DrawStartBanner(session);
}

}  // namespace tavrimex
