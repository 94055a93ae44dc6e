#pragma once

#include <string>

#include "os/host.h"

namespace tavrimex {

class Platform;

// The run's date and time, taken once at the start; every date text of the
// run is derived from them.
struct RunDate {
  int year = 0, month = 0, day = 0;
  friend bool operator==(const RunDate&, const RunDate&) = default;
};
struct RunTime {
  int hour = 0, minute = 0, second = 0;
  friend bool operator==(const RunTime&, const RunTime&) = default;
};
struct RunStamp {
  RunDate date;
  RunTime time;
};

// The date, then the time, each read once: a run started a moment before
// midnight keeps the day it started on. Hundredths are dropped.
RunStamp TakeStamp(Platform& platform);
RunDate DateOf(const DateTime& now);
RunTime TimeOf(const DateTime& now);

std::string DateText(const RunDate& date);    // MM-DD-YYYY
std::string TimeText(const RunTime& time);    // HH:MM:SS
std::string HourMinute(const RunTime& time);  // HH:MM
// "MM-DD-YYYY - HH:MM:SS", as the error log's records give it.
std::string StampText(const RunDate& date, const RunTime& time);

// The caller log's date key MM-DD-YY.
std::string LogDate(const RunDate& date);

// Two digits, with one "0" in front of a single digit.
std::string TwoDigits(int value);

}  // namespace tavrimex
