#pragma once

#include <string_view>

#include "calendar/stamps.h"

namespace tavrimex {

struct Session;

// The first day of the month after the one of `date`.
RunDate NextRolloverDate(const RunDate& date);

// Returns on the first day of a month; on any other day shows the date and
// the next roll-over date on the status row `row` and ends the run with exit
// code 0.
void CheckRolloverDay(Session& session, const RunDate& date, int row);

// The two date lines on row `row` (`label` before the date, then "Next
// Rollover: " and the next roll-over date on the row below), then the cursor
// moved `rows_down` rows below the second line's row + 1, to column 1. Shared
// by the gate and by the head scan's already-rolled end.
void ShowRolloverDates(Session& session, std::string_view label, int rows_down, const RunDate& date,
                       int row);

}  // namespace tavrimex
