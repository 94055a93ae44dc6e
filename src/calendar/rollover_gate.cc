#include "calendar/rollover_gate.h"

#include <string>

#include "calendar/stamps.h"
#include "console/console.h"
#include "failure/session.h"
#include "os/run_end.h"

namespace tavrimex {

std::string NextRolloverDate(std::string_view run_date) {
  int month = std::stoi(std::string(run_date.substr(0, 2)));
  int year = std::stoi(std::string(run_date.substr(6, 4)));
  if (++month == 13) {
    month = 1;
    ++year;
  }
  return TwoDigits(month) + "-01-" + std::to_string(year);
}

void ShowRolloverDates(Session& session, std::string_view label, int rows_down) {
  Screen& screen = session.screen;
  Console& console = session.console;
  const RunState& state = session.state;
  screen.MoveCursor(1, state.screen_row);
  screen.ClearToLineEnd();
  screen.MoveCursor(11, state.screen_row);
  console.ColorWrite(Colour::kWhite, label);
  console.ColorWriteLine(Colour::kYellow, state.run_date);
  // The line end brought the cursor to the next row, or kept it on the
  // bottom row when the screen scrolled.
  screen.MoveCursor(11, screen.CursorRow());
  console.ColorWrite(Colour::kLightRed, "Next Rollover: ");
  console.ColorWriteLine(Colour::kLightCyan, NextRolloverDate(state.run_date));
  screen.MoveCursor(1, screen.CursorRow() + rows_down);
}

void CheckRolloverDay(Session& session) {
  if (session.state.run_date.substr(3, 2) == "01") return;
  ShowRolloverDates(session, "Tavrimex Date: ", 3);
  session.console.WriteLine();
  throw RunEnd{0};
}

}  // namespace tavrimex
