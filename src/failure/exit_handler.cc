#include "failure/exit_handler.h"

#include <new>
#include <optional>
#include <string>
#include <tuple>

#include "console/console.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/dos_error.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

// The report starts wherever the run left the cursor, after whatever the
// row already shows, but on the row below the line counter; each row is
// cleared from there on before it is used.
void ShowReport(Session& s, int exit_code) {
  Console& c = s.console;
  Screen& screen = s.screen;
  // Never behind the line counter's digits: from the next row's start.
  s.status.LeaveCountRow();
  c.SetColor(Colour::kYellow);
  screen.ClearToLineEnd();
  c.WriteLine("Abnormal Exit");
  screen.ClearToLineEnd();
  c.SetColor(Colour::kLightRed);
  if (exit_code == dos::kUserBreak) {
    c.WriteLine(" User Termination");
  } else {
    c.WriteLine(" Error: " + std::to_string(exit_code));
    screen.ClearToLineEnd();
    c.SetColor(Colour::kYellow);
    c.WriteLine(" Please make note of this error and report it!");
  }
  screen.ClearToLineEnd();
  c.DrawBanner(BannerPlacement::kColumnOne);
  screen.ClearToLineEnd();
}

// The record goes to TAVRIMEX.ERR of the working folder, not of the
// program's folder: the run may end before that folder is known. A working
// folder that is gone, or "/", gives it to `fallback`, or to none.
void WriteRecord(Session& s, int exit_code, std::string_view stamp, std::string_view detail,
                 std::string_view fallback) {
  const std::optional<std::string> folder = RecordFolder(s.platform, {}, fallback);
  if (!folder) return;
  TextFile& log = s.error_log;
  log.SetName(*folder + std::string(kErrorLogName));
  if (log.TryOpen() != 0) {
    log.Create();
    log.WriteLine(kSeparatorLine);
  }
  log.Append();
  log.WriteLine("Termination Error: " + std::string(stamp));
  if (exit_code == dos::kUserBreak) {
    log.WriteLine("User Termination");
    if (!detail.empty()) log.WriteLine(detail);
  } else {
    log.WriteLine("Program Error: " + std::to_string(exit_code));
    if (!detail.empty()) log.WriteLine(detail);
    log.WriteLine("This information should be reported to author");
    log.WriteLine("with as much detail as is possible...");
  }
  log.WriteLine(kSeparatorLine);
  // Lines wait in the buffer until the close writes them out; closing
  // checked here makes a full disk end the run with its number instead of
  // vanishing in the closes below, whose failures go unheeded.
  log.Close();
}

// Failures on the way are of no interest any more: a file that is not open
// simply fails to close. The phases' own files closed as the run left them.
void CloseFiles(Session& s) { std::ignore = s.error_log.TryClose(); }

void RestoreScreen(Session& s) {
  Screen& screen = s.screen;
  screen.MoveCursor(1, screen.CursorRow());
  screen.SetTextAttribute(s.console.saved_attribute());
  s.console.SetCursorStyle(s.console.cursor_style());
  s.console.WriteLine();
}

}  // namespace

int ExitHandler(Session& session, int exit_code, std::string_view stamp, std::string_view detail,
                std::string_view fallback) {
  try {
    // A break from here on no longer ends the run.
    session.screen.SetBreakCheck(false);
    if (exit_code > 1) {
      ShowReport(session, exit_code);
      WriteRecord(session, exit_code, stamp, detail, fallback);
    }
    CloseFiles(session);
    RestoreScreen(session);
    return exit_code;
  } catch (const RunEnd& end) {
    // The record could not be written: the run ends on that failure, here.
    return end.exit_code;
  } catch (const std::bad_alloc&) {
    return dos::kNotEnoughMemory;
  } catch (...) {
    return dos::kGeneralFailure;
  }
}

}  // namespace tavrimex
