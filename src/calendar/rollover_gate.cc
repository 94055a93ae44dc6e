// Placeholder until this piece is written.
#include "calendar/rollover_gate.h"
#include "failure/session.h"
namespace tavrimex {
std::string NextRolloverDate(std::string_view) { return {}; }
void CheckRolloverDay(Session&) {}
void ShowRolloverDates(Session&, std::string_view, int) {}
}  // namespace tavrimex
