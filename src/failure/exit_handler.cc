#include "failure/exit_handler.h"

#include <new>
#include <string>

#include "console/console.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/dos_error.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

constexpr IoMode kChecked = IoMode::kChecked;
constexpr IoMode kHeld = IoMode::kHeld;

// The report starts wherever the run left the cursor, after whatever the
// row already shows; each row is cleared from there on before it is used.
void ShowReport(Session& s, int exit_code) {
  Console& c = s.console;
  Screen& screen = s.screen;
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
// program's folder: the run may end before that folder is known.
void WriteRecord(Session& s, int exit_code, std::string_view stamp) {
  TextFile& log = s.error_log;
  log.SetName(kErrorLogName);
  log.Open(kHeld);
  if (s.platform.TakeIoError() != 0) {
    log.Create(kChecked);
    log.WriteLine(kSeparatorLine, kChecked);
  }
  log.Append(kChecked);
  log.WriteLine("Termination Error: " + std::string(stamp), kChecked);
  if (exit_code == dos::kUserBreak) {
    log.WriteLine("User Termination", kChecked);
  } else {
    log.WriteLine("Program Error: " + std::to_string(exit_code), kChecked);
    log.WriteLine("This information should be reported to author", kChecked);
    log.WriteLine("with as much detail as is possible...", kChecked);
  }
  log.WriteLine(kSeparatorLine, kChecked);
  // Lines wait in the buffer until the close writes them out; closing
  // checked here makes a full disk end the run with its number instead of
  // vanishing in the held closes below.
  log.Close(kChecked);
}

// Failures on the way are of no interest any more: a file that is not open
// simply fails to close.
void CloseFiles(Session& s) {
  for (TextFile* file : {&s.input, &s.output, &s.error_log}) {
    file->Close(kHeld);
    s.platform.TakeIoError();
  }
}

void RestoreScreen(Session& s) {
  Screen& screen = s.screen;
  screen.MoveCursor(1, screen.CursorRow());
  screen.SetTextAttribute(s.console.saved_attribute());
  s.console.SetCursorStyle(s.console.cursor_style());
  s.console.WriteLine();
}

}  // namespace

int ExitHandler(Session& session, int exit_code, std::string_view stamp) {
  try {
    // A break from here on no longer ends the run.
    session.screen.SetBreakCheck(false);
    // The end may come from a checked operation that met a held failure,
    // which stays pending; it must not block the record nor make the probe
    // below take an existing log for a missing one.
    session.platform.TakeIoError();
    if (exit_code > 1) {
      ShowReport(session, exit_code);
      WriteRecord(session, exit_code, stamp);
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
