// Placeholder until this piece is written.
#include "callerlog/log_records.h"
#include "failure/session.h"
namespace tavrimex {
bool IsSeparatorLine(std::string_view) { return false; }
bool IsDatedLine(std::string_view) { return false; }
bool IsLineOfDay(std::string_view, std::string_view) { return false; }
SignOff SignOffStamp(std::string_view, std::string_view) { return {}; }
EventRecord FormatEventRecord(const RunState&, std::string_view) { return {}; }
}  // namespace tavrimex
