/*
 * Splits clock readings into date and time and turns them into text. The longer forms are built
 * from the shorter ones, so a change to HourMinute also reaches TimeText and StampText.
 */
#include "calendar/stamps.h"

#include "os/platform.h"

namespace tavrimex {

std::string TwoDigits(int value) {
  // Pads but never cuts: 5 gives "05", while 123 stays "123".
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

RunDate DateOf(const DateTime& now) { return {now.year, now.month, now.day}; }

RunTime TimeOf(const DateTime& now) { return {now.hour, now.minute, now.second}; }

RunStamp TakeStamp(Platform& platform) {
  const RunDate date = DateOf(platform.Now());
  const RunTime time = TimeOf(platform.Now());
  return {date, time};
}

std::string DateText(const RunDate& date) {
  return TwoDigits(date.month) + "-" + TwoDigits(date.day) + "-" + std::to_string(date.year);
}

std::string TimeText(const RunTime& time) {
  return HourMinute(time) + ":" + TwoDigits(time.second);
}

std::string HourMinute(const RunTime& time) {
  return TwoDigits(time.hour) + ":" + TwoDigits(time.minute);
}

std::string StampText(const RunDate& date, const RunTime& time) {
  return DateText(date) + " - " + TimeText(time);
}

std::string LogDate(const RunDate& date) {
  // The remainder keeps the year to two digits, 2005 giving "05", so the text stays at eight
  // characters.
  return TwoDigits(date.month) + "-" + TwoDigits(date.day) + "-" + TwoDigits(date.year % 100);
}

}  // namespace tavrimex
