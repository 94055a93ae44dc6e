/*
 * Moves a date to the following month's first, December carrying the year.
 */
#include "calendar/rollover_gate.h"

namespace tavrimex {

RunDate NextRolloverDate(const RunDate& date) {
  if (date.month == 12) return {date.year + 1, 1, 1};
  return {date.year, date.month + 1, 1};
}

}  // namespace tavrimex
