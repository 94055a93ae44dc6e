#include "calendar/rollover_gate.h"

#include <string>

#include "console/console.h"
#include "failure/session.h"
#include "os/run_end.h"

namespace tavrimex {

RunDate NextRolloverDate(const RunDate& date) {
  if (date.month == 12) return {date.year + 1, 1, 1};
  return {date.year, date.month + 1, 1};
}

void ShowRolloverDates(Session& session, std::string_view label, int rows_down, const RunDate& date,
                       int row) {
  Screen& screen = session.screen;
  Console& console = session.console;
  screen.MoveCursor(1, row);
  screen.ClearToLineEnd();
  screen.MoveCursor(11, row);
  console.ColorWrite(Colour::kWhite, label);
  console.ColorWriteLine(Colour::kYellow, DateText(date));
  // The line end brought the cursor to the next row, or kept it on the
  // bottom row when the screen scrolled.
  screen.MoveCursor(11, screen.CursorRow());
  console.ColorWrite(Colour::kLightRed, "Next Rollover: ");
  console.ColorWriteLine(Colour::kLightCyan, DateText(NextRolloverDate(date)));
  screen.MoveCursor(1, screen.CursorRow() + rows_down);
}

void CheckRolloverDay(Session& session, const RunDate& date, int row) {
  if (date.day == 1) return;
  ShowRolloverDates(session, "Tavrimex Date: ", 3, date, row);
  session.console.WriteLine();
  throw RunEnd{0};
}

}  // namespace tavrimex
