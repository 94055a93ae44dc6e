#pragma once

#include <string>
#include <string_view>

namespace tavrimex {

struct Session;

// MM-01-YYYY, the first day of the month after RunDate's.
std::string NextRolloverDate(std::string_view run_date);

// Returns on the first day of a month; on any other day shows the date and
// the next roll-over date and ends the run with exit code 0.
void CheckRolloverDay(Session& session);

// The two date lines on row ScreenRow (`label` before RunDate, then "Next
// Rollover: " and NextRolloverDate on the row below), then the cursor moved
// `rows_down` rows below the second line's row + 1, to column 1. Shared by
// the gate and by the head scan's already-rolled end.
void ShowRolloverDates(Session& session, std::string_view label, int rows_down);

}  // namespace tavrimex
