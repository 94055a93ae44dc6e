#include "calendar/rollover_gate.h"

#include "failure/session.h"

namespace tavrimex {

RunDate NextRolloverDate(const RunDate& date) {
  if (date.month == 12) return {date.year + 1, 1, 1};
  return {date.year, date.month + 1, 1};
}

bool PassesRolloverGate(Session& session, const RunDate& date) {
  if (date.day == 1) return true;
  session.status.ShowDates(DatesShown::kNotRolloverDay, DateText(date),
                           DateText(NextRolloverDate(date)));
  return false;
}

}  // namespace tavrimex
