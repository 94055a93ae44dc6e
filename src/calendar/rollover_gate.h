#pragma once

#include "calendar/stamps.h"

namespace tavrimex {

// The first day of the month after the one of `date`.
RunDate NextRolloverDate(const RunDate& date);

// True on the first day of a month, the one day a log is rolled over; on
// any other day the run shows the date and the next roll-over date and ends
// there, with exit code 0.
inline bool IsRolloverDay(const RunDate& date) { return date.day == 1; }

}  // namespace tavrimex
