#include "calendar/stamps.h"

#include "failure/session.h"

namespace tavrimex {

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

std::string FormatRunDate(const DateTime& now) {
  return TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + std::to_string(now.year);
}

std::string FormatRunTime(const DateTime& now) {
  return TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

void MakeStamps(Session& session) {
  // The date is asked for before the time, and each only once: a run started
  // a moment before midnight keeps the day it started on.
  const DateTime date = session.platform.Now();
  session.state.run_date = FormatRunDate(date);
  const DateTime time = session.platform.Now();
  session.state.run_time = FormatRunTime(time);
}

std::string LogDate(std::string_view run_date) {
  return std::string(run_date.substr(0, 6)) + std::string(run_date.substr(8, 2));
}

}  // namespace tavrimex
