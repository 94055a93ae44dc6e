#include "calendar/rollover_gate.h"

#include "failure/session.h"
#include "os/run_end.h"

namespace tavrimex {

RunDate NextRolloverDate(const RunDate& date) {
  if (date.month == 12) return {date.year + 1, 1, 1};
  return {date.year, date.month + 1, 1};
}

void CheckRolloverDay(Session& session, const RunDate& date) {
  if (date.day == 1) return;
  session.status.ShowDates(DatesShown::kNotRolloverDay, DateText(date),
                           DateText(NextRolloverDate(date)));
  throw RunEnd{0};
}

}  // namespace tavrimex
