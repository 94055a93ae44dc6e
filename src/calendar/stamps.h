#pragma once

#include <string>
#include <string_view>

#include "os/host.h"

namespace tavrimex {

struct Session;

// RunDate MM-DD-YYYY and RunTime HH:MM:SS of a moment; hundredths dropped.
std::string FormatRunDate(const DateTime& now);
std::string FormatRunTime(const DateTime& now);

// Takes the date, then the time, once each, into RunDate and RunTime.
void MakeStamps(Session& session);

// The caller log's date key MM-DD-YY: characters 1-6 of RunDate, then its
// characters 9 and 10.
std::string LogDate(std::string_view run_date);

// Two digits, with one "0" in front of a single digit.
std::string TwoDigits(int value);

}  // namespace tavrimex
