#pragma once

#include <array>
#include <string>
#include <string_view>

#include "calendar/stamps.h"

namespace tavrimex {

bool IsSeparatorLine(std::string_view line);                    // begins with 8 asterisks
bool IsDatedLine(std::string_view line);                        // "-" at positions 3 and 6
bool IsLineOfDay(std::string_view line, std::string_view key);  // begins with key
// Begins with a date MM-DD-YY that falls on `from` or later: the year in
// the century that puts it nearest `from` (within 50 years either way).
bool IsLineDatedFrom(std::string_view line, const RunDate& from);

struct SignOff {
  std::string date_key;  // MM-DD-YY
  std::string time;      // HH:MM
};
// The run's time plus 30 minutes, passing midnight onto the next day.
SignOff SignOffStamp(const RunDate& run_date, const RunTime& run_time);

using EventRecord = std::array<std::string, 7>;
// The seven lines of a fresh caller log, written by the run of `run_date` at
// `run_time` for node `node` (none for node 0).
EventRecord FormatEventRecord(const RunDate& run_date, const RunTime& run_time, int node);

}  // namespace tavrimex
