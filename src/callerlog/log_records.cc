/*
 * Tests caller-log lines by their first characters and builds the record that starts a fresh log.
 * The log scan uses the tests to find where the kept lines begin and whether the line before them
 * stays. When no line qualifies, the seven formatted lines become the whole log. Nothing here
 * reads files or keeps state.
 */
#include "callerlog/log_records.h"

#include "calendar/stamps.h"
#include "failure/error_catalogue.h"

namespace tavrimex {
namespace {

constexpr std::size_t kKeyLength = 8;  // MM-DD-YY
// The event line is centred over the 62 columns of a separator line.
constexpr std::size_t kRecordWidth = kSeparatorLine.size();

// The trailing blank joins the one before SYSOP, so two blanks stand there with or without a node.
std::string NodePart(int node) {
  return node == 0 ? std::string() : "(" + std::to_string(node) + ") ";
}

std::string EventLine(const RunTime& run_time, int node, std::string_view key) {
  std::string text = "Schedualed Event ran at ";
  text += key;
  text += ' ';
  text += TimeText(run_time);
  if (node != 0) text += " Node " + std::to_string(node);
  // The halves round down separately: 48 characters get 31 - 24 = 7 blanks. The subtraction is
  // unsigned, so the text must stay below 64 characters.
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

bool IsLineDatedFrom(std::string_view line, const RunDate& from) {
  if (line.size() < kKeyLength || !IsDatedLine(line)) return false;
  const auto digits = [&](std::size_t at, int& value) {
    const char a = line[at], b = line[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
  };
  int month = 0, day = 0, year = 0;
  if (!digits(0, month) || !digits(3, day) || !digits(6, year)) return false;
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  // The year lands between 49 before and 50 after: from 1995, "02" becomes 1902, then 2002; from
  // 2003, "97" becomes 2097, then 1997.
  year += from.year - from.year % 100;
  if (year > from.year + 50) year -= 100;
  if (year <= from.year - 50) year += 100;
  if (year != from.year) return year > from.year;
  if (month != from.month) return month > from.month;
  return day >= from.day;
}

SignOff SignOffStamp(const RunDate& run_date, const RunTime& run_time) {
  int hour = run_time.hour;
  // Must agree with the "Minutes Used: 30" line of the record. 23:45 becomes 24:15, then 00:15 the
  // next day.
  int minute = run_time.minute + 30;
  RunDate day = run_date;
  if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  // The log is rewritten on the first of a month only, so passing midnight
  // gives the 2nd and never needs the month's length.
  if (hour == 24) {
    hour = 0;
    ++day.day;
  }
  return {LogDate(day), HourMinute({hour, minute, 0})};
}

EventRecord FormatEventRecord(const RunDate& run_date, const RunTime& run_time, int node) {
  const std::string key = LogDate(run_date);
  const std::string node_part = NodePart(node);
  const SignOff off = SignOffStamp(run_date, run_time);
  const std::string separator(kSeparatorLine);
  return EventRecord{
      separator,
      EventLine(run_time, node, key),
      separator,
      key + " (" + HourMinute(run_time) + ") " + node_part + " SYSOP (Local)",
      "      Minutes Used: 30",
      off.date_key + " (" + off.time + ") " + node_part + " SYSOP Off Normally",
      separator,
  };
}

}  // namespace tavrimex
