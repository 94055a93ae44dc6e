/*
 * Turns journal records into readable text and back, and keeps them in the folder's lock file.
 * FormatRecord lays a record out as "key: value" lines and closes it with a CRC-32C over the text
 * before. LastRecord goes the other way: it finds a record by its first line, checks the sum over
 * the same bytes, hands the body to ParseFields and keeps the last one that passes. Journal joins
 * both to the FolderLock and gives its results to EndRunOn, so callers see no error codes.
 */
#include "callerlog/journal.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <vector>

#include "os/crc32c.h"
#include "os/folder_lock.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

constexpr std::string_view kFirstLine = "Tavrimex roll-over journal record";
constexpr std::string_view kCheckKey = "check";

std::string_view StageName(RewriteStage stage) {
  return stage == RewriteStage::kCopied ? "copied" : "emptying";
}

// Holds no ": ", so SplitLine turns this line down and ParseFields passes over it; a text with one
// would be taken for a field.
std::string_view StageText(RewriteStage stage) {
  return stage == RewriteStage::kCopied
             ? "CALLER.$$$ holds the whole new log; the log is as the board keeps it."
             : "The log is being emptied and written again from CALLER.$$$.";
}

// Eight digits with leading zeros, 0x1f giving "0000001f", because LastRecord accepts a check
// value of exactly that length. The ninth char is for the closing NUL.
std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "12x" leaves `stop` short of `end` and fails, as do an empty text and a value too large for
// Number.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  return error == std::errc() && stop == end;
}

// "key: value" lines; false for a line of another form.
bool SplitLine(std::string_view line, std::string_view& key, std::string_view& value) {
  // The first ": " splits the line, so a log path that has one of its own keeps it in the value.
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return false;
  key = line.substr(0, colon);
  value = line.substr(colon + 2);
  return true;
}

// The record in `text`, from its first line up to (not with) its check line.
std::optional<JournalRecord> ParseFields(std::string_view text) {
  std::map<std::string_view, std::string_view> fields;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view key, value;
    if (SplitLine(line, key, value)) fields[key] = value;
  }
  JournalRecord r;
  const auto number = [&](std::string_view key, auto& value, int base = 10) {
    const auto found = fields.find(key);
    return found != fields.end() && ParseNumber(found->second, value, base);
  };
  const auto stage = fields.find("stage");
  const auto log = fields.find("log");
  if (stage == fields.end() || log == fields.end() || log->second.empty()) return std::nullopt;
  if (stage->second == StageName(RewriteStage::kCopied)) {
    r.stage = RewriteStage::kCopied;
  } else if (stage->second == StageName(RewriteStage::kEmptying)) {
    r.stage = RewriteStage::kEmptying;
  } else {
    return std::nullopt;
  }
  r.log = log->second;
  // One number that is absent or does not parse drops the whole record, so no half-filled one gets
  // out.
  if (!number("log device", r.log_identity.device) || !number("log inode", r.log_identity.inode) ||
      !number("log size", r.log_size) || !number("log head length", r.head_length) ||
      !number("log head crc32c", r.head_crc, 16) || !number("copy size", r.copy_size) ||
      !number("copy crc32c", r.copy_crc, 16)) {
    return std::nullopt;
  }
  return r;
}

}  // namespace

std::string FormatRecord(const JournalRecord& r) {
  std::string text;
  const auto line = [&](std::string_view key, const std::string& value) {
    text.append(key).append(": ").append(value).append("\n");
  };
  text.append(kFirstLine).append("\n");
  text.append(StageText(r.stage)).append("\n");
  line("stage", std::string(StageName(r.stage)));
  line("log", r.log);
  line("log device", std::to_string(r.log_identity.device));
  line("log inode", std::to_string(r.log_identity.inode));
  line("log size", std::to_string(r.log_size));
  line("log head length", std::to_string(r.head_length));
  line("log head crc32c", Hex(r.head_crc));
  line("copy size", std::to_string(r.copy_size));
  line("copy crc32c", Hex(r.copy_crc));
  // The sum is worked out before `line` appends, so it covers everything up to and including the
  // LF before "check".
  line(kCheckKey, Hex(Crc32c::Of(text)));
  return text;
}

std::optional<JournalRecord> LastRecord(std::string_view content) {
  std::optional<JournalRecord> last;
  const std::string first = std::string(kFirstLine) + "\n";
  // The leading LF ties the match to the start of a line, so "check: " inside a log path does not
  // count.
  const std::string check = "\n" + std::string(kCheckKey) + ": ";
  for (std::size_t start = content.find(first); start != std::string_view::npos;) {
    const std::size_t next = content.find(first, start + first.size());
    const std::string_view record = content.substr(start, next - start);
    // The check line ends the record; a record without a whole one, or
    // whose lines do not give its value, was cut off.
    const std::size_t at = record.find(check);
    if (at != std::string_view::npos) {
      const std::string_view body = record.substr(0, at + 1);
      const std::string_view rest = record.substr(at + check.size());
      std::uint32_t sum = 0;
      const std::size_t end = rest.find('\n');
      // The LF must stand right after eight digits, so a check line cut just before its LF fails
      // even with its digits complete.
      if (end == 8 && ParseNumber(rest.substr(0, 8), sum, 16) && sum == Crc32c::Of(body)) {
        if (auto parsed = ParseFields(body)) last = std::move(parsed);
      }
    }
    start = next;
  }
  return last;
}

std::optional<JournalRecord> Journal::Read(bool* content_left) {
  std::string content;
  EndRunOn(lock_.ReadContent(content));
  if (content_left) *content_left = !content.empty();
  return LastRecord(content);
}

void Journal::Write(const JournalRecord& record) {
  EndRunOn(lock_.AppendContent(FormatRecord(record)));
}

void Journal::Clear() { EndRunOn(lock_.ClearContent()); }

}  // namespace tavrimex
