#include "callerlog/log_records.h"

#include "calendar/stamps.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"

namespace tavrimex {
namespace {

constexpr std::size_t kKeyLength = 8;  // MM-DD-YY
// The event line is centred over the 62 columns of a separator line.
constexpr std::size_t kRecordWidth = kSeparatorLine.size();

// The value of two decimal digits at `pos`; the stamps always hold digits
// there.
int DigitsAt(std::string_view text, std::size_t pos) {
  int value = 0;
  for (std::size_t i = pos; i < pos + 2 && i < text.size(); ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string NodePart(const RunState& state) {
  return state.node_number == 0 ? std::string() : "(" + state.node_text + ") ";
}

std::string EventLine(const RunState& state, std::string_view key) {
  std::string text = "Schedualed Event ran at ";
  text += key;
  text += ' ';
  text += state.run_time;
  if (state.node_number != 0) text += " Node " + state.node_text;
  const std::size_t lead = kRecordWidth / 2 - text.size() / 2;
  return std::string(lead, ' ') + text;
}

}  // namespace

bool IsSeparatorLine(std::string_view line) { return line.starts_with("********"); }

bool IsDatedLine(std::string_view line) {
  return line.size() >= 6 && line[2] == '-' && line[5] == '-';
}

bool IsLineOfDay(std::string_view line, std::string_view key) {
  return line.size() >= kKeyLength && line.substr(0, kKeyLength) == key;
}

SignOff SignOffStamp(std::string_view run_date, std::string_view run_time) {
  int hour = DigitsAt(run_time, 0);
  int minute = DigitsAt(run_time, 3) + 30;
  int day = DigitsAt(run_date, 3);
  if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  // The log is rewritten on the first of a month only, so passing midnight
  // gives the 2nd and never needs the month's length.
  if (hour == 24) {
    hour = 0;
    ++day;
  }
  SignOff stamp;
  stamp.date_key = std::string(run_date.substr(0, 2)) + "-" + TwoDigits(day) + "-" +
                   std::string(run_date.substr(8, 2));
  stamp.time = TwoDigits(hour) + ":" + TwoDigits(minute);
  return stamp;
}

EventRecord FormatEventRecord(const RunState& state, std::string_view key) {
  const std::string node_part = NodePart(state);
  const SignOff off = SignOffStamp(state.run_date, state.run_time);
  const std::string separator(kSeparatorLine);
  return EventRecord{
      separator,
      EventLine(state, key),
      separator,
      std::string(key) + " (" + state.run_time.substr(0, 5) + ") " + node_part + " SYSOP (Local)",
      "      Minutes Used: 30",
      off.date_key + " (" + off.time + ") " + node_part + " SYSOP Off Normally",
      separator,
  };
}

}  // namespace tavrimex
