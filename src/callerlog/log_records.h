#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tavrimex {

struct RunState;

bool IsSeparatorLine(std::string_view line);                    // begins with 8 asterisks
bool IsDatedLine(std::string_view line);                        // "-" at positions 3 and 6
bool IsLineOfDay(std::string_view line, std::string_view key);  // begins with key

struct SignOff {
  std::string date_key;  // MM-DD-YY
  std::string time;      // HH:MM
};
// The run's time plus 30 minutes, passing midnight onto the next day.
SignOff SignOffStamp(std::string_view run_date, std::string_view run_time);

using EventRecord = std::array<std::string, 7>;
// The seven lines of a fresh caller log, from `key` (LogDate), RunDate,
// RunTime, NodeNumber and NodeText.
EventRecord FormatEventRecord(const RunState& state, std::string_view key);

}  // namespace tavrimex
