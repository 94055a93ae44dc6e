#pragma once

#include "calendar/stamps.h"

namespace tavrimex {

struct Session;

// The first day of the month after the one of `date`.
RunDate NextRolloverDate(const RunDate& date);

// True on the first day of a month; on any other day shows the date and the
// next roll-over date, and the run ends there, with exit code 0.
bool PassesRolloverGate(Session& session, const RunDate& date);

}  // namespace tavrimex
