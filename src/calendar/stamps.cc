// Placeholder until this piece is written.
#include "calendar/stamps.h"
#include "failure/session.h"
namespace tavrimex {
std::string FormatRunDate(const DateTime&) { return {}; }
std::string FormatRunTime(const DateTime&) { return {}; }
void MakeStamps(Session&) {}
std::string LogDate(std::string_view) { return {}; }
std::string TwoDigits(int v) { return std::to_string(v); }
}  // namespace tavrimex
