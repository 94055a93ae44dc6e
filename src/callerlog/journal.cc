/*
 * Turns the roll-over state into text snapshots, each closed by a CRC-32C line, and reads them
 * back from the folder's lock file. Journal::Load reads the content, CheckedPieces cuts it into
 * pieces whose sum matches, and ParseSnapshot turns a piece into a state; the highest sequence
 * number wins. Write and Done change the state in memory and hand it to Save, which formats all of
 * it and appends it or puts it over the file's start. Load has to come first, since Save relies on
 * the size and the snapshot position it records.
 */
#include "callerlog/journal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

#include "os/crc32c.h"
#include "os/folder_lock.h"
#include "os/platform.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

constexpr std::string_view kSnapshotLine = "Tavrimex roll-over journal";
constexpr std::string_view kCheckKey = "check";
// The earlier form: one record of a rewrite through CALLER.$$$.
constexpr std::string_view kEarlierRecordLine = "Tavrimex roll-over journal record";
// Past this size the next snapshot goes over the file's start.
constexpr std::int64_t kCompactAbove = 16 * 1024;
constexpr std::size_t kLongestName = 255;

struct StepText {
  RolloverStep step;
  std::string_view name;
  std::string_view meaning;
};
// FormatRecord and StepName index this table by the step's numeric value, so its order must follow
// the enum's. The names are stored in journals: after a name is changed, StepNamed no longer knows
// the old one and snapshots holding it are refused.
constexpr std::array<StepText, 7> kSteps = {{
    {RolloverStep::kArchiving, "archiving", "the archiver has not yet ended with 0"},
    {RolloverStep::kArchived, "archived", "the archive is made; the count file is next"},
    {RolloverStep::kCountFileDeleted, "count file deleted", "the new log's copy is next"},
    {RolloverStep::kCopied, "copied", "CALLER.$$~ holds the whole new log; it is being named"},
    {RolloverStep::kPublished, "published", "CALLER.$$$ holds the whole new log"},
    {RolloverStep::kEmptying, "emptying", "the log is being written again from CALLER.$$$"},
    {RolloverStep::kWrittenBack, "written back", "the log is whole; CALLER.$$$ is being erased"},
}};

std::optional<RolloverStep> StepNamed(std::string_view name) {
  for (const StepText& s : kSteps) {
    if (s.name == name) return s.step;
  }
  return std::nullopt;
}

// Always eight digits, zeros in front, because CheckedPieces and TakeField take a sum at that
// width only. The ninth byte is for the terminating NUL.
std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The whole text must be the number: "12x", " 12", an empty text and a value too large for Number
// all fail. A signed Number still takes a minus sign, so callers check the range themselves.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  return !text.empty() && error == std::errc() && stop == end;
}

std::string MonthText(const YearMonth& m) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d", m.year, m.month);
  return text;
}

// The size test comes first so that the fixed positions exist. The lower bound of 1980 also keeps
// a parsed year from being 0, which elsewhere means that no month is set.
bool ParseMonth(std::string_view text, YearMonth& m) {
  return text.size() == 7 && text[4] == '-' && ParseNumber(text.substr(0, 4), m.year) &&
         ParseNumber(text.substr(5), m.month) && m.year >= 1980 && m.month >= 1 && m.month <= 12;
}

// MM-DD-YYYY
bool ParseDate(std::string_view text, RunDate& d) {
  return text.size() == 10 && text[2] == '-' && text[5] == '-' &&
         ParseNumber(text.substr(0, 2), d.month) && ParseNumber(text.substr(3, 2), d.day) &&
         ParseNumber(text.substr(6), d.year) && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= 31;
}

// HH:MM:SS
bool ParseTime(std::string_view text, RunTime& t) {
  // Seconds up to 61 pass, so a time stamped in a leap second is still read.
  return text.size() == 8 && text[2] == ':' && text[5] == ':' &&
         ParseNumber(text.substr(0, 2), t.hour) && ParseNumber(text.substr(3, 2), t.minute) &&
         ParseNumber(text.substr(6), t.second) && t.hour < 24 && t.minute < 60 && t.second < 62;
}

// An archive's base name: the month, its year's last two digits, "C" and
// the node's three digits.
bool IsArchiveBase(std::string_view text) {
  // With digits required everywhere but at the "C", a name such as "../x" cannot come in from the
  // journal as an archive.
  if (text.size() != 8 || text[4] != 'C') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

// The lines of `text`, each without its line end.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // For a last line without a line end, `end` is npos and substr stops at the end of the text.
    // The views point into `text`, so its buffer must outlive them.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  return lines;
}

bool SplitField(std::string_view line, std::string_view& key, std::string_view& value) {
  // The first ": " splits the line, so a value may hold the same pair again, as a note can.
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return false;
  key = line.substr(0, colon);
  value = line.substr(colon + 2);
  return true;
}

void FormatRecord(std::string& text, const RolloverRecord& r) {
  const auto field = [&](std::string_view key, const std::string& value) {
    text.append("  ").append(key).append(": ").append(value).append("\n");
  };
  // This line goes out before the fields because ParseSnapshot gives indented lines to the latest
  // "open" line.
  text.append("open: ").append(r.log).append("\n");
  const StepText& step = kSteps[static_cast<std::size_t>(r.step)];
  field("step", std::string(step.name));
  // The reader skips lines that begin with two blanks and a parenthesis, so a meaning can be
  // reworded without making older journals unreadable.
  text.append("  (").append(step.meaning).append(")\n");
  // A year of 0 stands for a value not set. The line is then left out, and the reader keeps the
  // record's default.
  if (r.month.year != 0) field("month", MonthText(r.month));
  if (!r.archive.empty()) field("archive", r.archive);
  if (r.date.year != 0) field("opened", DateText(r.date) + " " + TimeText(r.time));
  field("written", TimeText(r.written));
  field("run process", std::to_string(r.run_process));
  field("archiver process", std::to_string(r.archiver_process));
  if (!r.note.empty()) field("note", r.note);
  field("log device", std::to_string(r.log_identity.device));
  field("log inode", std::to_string(r.log_identity.inode));
  field("log size", std::to_string(r.log_size));
  if (r.count_file) {
    const FileStamp& c = *r.count_file;
    field("count file", std::to_string(c.inode) + " " + std::to_string(c.size) + " " +
                            std::to_string(c.change_seconds) + " " +
                            std::to_string(c.change_nanoseconds));
  }
  // Outside the copy stage these four are not written, so they read back as defaults whatever the
  // record held.
  if (IsCopyStage(r.step)) {
    field("log head length", std::to_string(r.head_length));
    field("log head crc32c", Hex(r.head_crc));
    field("copy size", std::to_string(r.copy_size));
    field("copy crc32c", Hex(r.copy_crc));
  }
}

bool ParseCountFile(std::string_view text, FileStamp& c) {
  std::array<std::string_view, 4> parts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t blank = text.find(' ');
    // A blank must follow each part but the last. "1 2 3" fails at the third part, where none is
    // left, and "1 2 3 4 5" at the fourth, where one still follows. Two blanks in a row give an
    // empty part, which ParseNumber refuses.
    if ((blank == std::string_view::npos) != (i == parts.size() - 1)) return false;
    parts[i] = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  }
  return ParseNumber(parts[0], c.inode) && ParseNumber(parts[1], c.size) && c.size >= 0 &&
         ParseNumber(parts[2], c.change_seconds) && ParseNumber(parts[3], c.change_nanoseconds) &&
         c.change_nanoseconds >= 0 && c.change_nanoseconds < 1000000000;
}

// One field of an open record; false for a value out of its range.
bool TakeField(RolloverRecord& r, std::string_view key, std::string_view value, bool& step_seen) {
  const auto size = [&](std::int64_t& n) { return ParseNumber(value, n) && n >= 0; };
  if (key == "step") {
    const auto step = StepNamed(value);
    if (!step) return false;
    r.step = *step;
    // Tells ParseSnapshot that the step was really read; without it a record lacking that line
    // would pass with the default step.
    step_seen = true;
    return true;
  }
  if (key == "month") return ParseMonth(value, r.month);
  if (key == "archive") {
    r.archive = value;
    return IsArchiveBase(value);
  }
  if (key == "opened") {
    // 19 is ten characters of date, one between and eight of time, as in "03-01-1995 00:05:12".
    return value.size() == 19 && ParseDate(value.substr(0, 10), r.date) &&
           ParseTime(value.substr(11), r.time);
  }
  if (key == "written") return ParseTime(value, r.written);
  if (key == "run process") return ParseNumber(value, r.run_process) && r.run_process >= 0;
  if (key == "archiver process") {
    return ParseNumber(value, r.archiver_process) && r.archiver_process >= 0;
  }
  if (key == "note") {
    r.note = value;
    return true;
  }
  if (key == "log device") return ParseNumber(value, r.log_identity.device);
  if (key == "log inode") return ParseNumber(value, r.log_identity.inode);
  if (key == "log size") return size(r.log_size);
  if (key == "count file") {
    r.count_file.emplace();
    return ParseCountFile(value, *r.count_file);
  }
  if (key == "log head length") return size(r.head_length);
  if (key == "log head crc32c") return value.size() == 8 && ParseNumber(value, r.head_crc, 16);
  if (key == "copy size") return size(r.copy_size);
  if (key == "copy crc32c") return value.size() == 8 && ParseNumber(value, r.copy_crc, 16);
  // Accepting it keeps the rest of the snapshot readable. The field is not kept in the record, so
  // the next snapshot written goes without it.
  return true;  // a field of a later form: left alone
}

// Whether the record's numbers agree with one another.
bool Consistent(const RolloverRecord& r) {
  if (!IsLogName(r.log)) return false;
  if (!IsCopyStage(r.step)) {
    // A roll-over opened by this form always names its month and archive.
    return r.month.year != 0 && !r.archive.empty();
  }
  // The head is a part of the log, so 65536 agrees with a log of 283000123 bytes, while a head
  // longer than the log is refused. The month is not asked for here, as a record of the earlier
  // form has none.
  return r.head_length <= r.log_size;
}

// The snapshot whose lines are `lines` (its check line excluded); nothing
// when a line or a value is out of its form.
std::optional<JournalState> ParseSnapshot(const std::vector<std::string_view>& lines) {
  JournalState state;
  RolloverRecord* record = nullptr;
  bool step_seen = true;
  // Judges the record read so far. It runs when the next "open" line comes and once more after the
  // last line, so the final record is checked too.
  const auto close = [&] { return record == nullptr || (step_seen && Consistent(*record)); };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    std::string_view key, value;
    // Has to stand before the test for two blanks, which would take the meaning for a field and
    // refuse the snapshot for its missing ": ".
    if (line.starts_with("  (")) continue;  // a step's meaning, for the sysop
    if (line.starts_with("  ")) {
      if (record == nullptr || !SplitField(line.substr(2), key, value)) return std::nullopt;
      if (!TakeField(*record, key, value, step_seen)) return std::nullopt;
      continue;
    }
    if (!SplitField(line, key, value)) return std::nullopt;
    if (key == "sequence") {
      if (!ParseNumber(value, state.sequence)) return std::nullopt;
    } else if (key == "rolled") {
      // The last blank divides name from month because a log's name may hold blanks itself: "MY
      // LOG 1995-03" gives "MY LOG" and 1995-03.
      const std::size_t blank = value.rfind(' ');
      YearMonth month;
      if (blank == std::string_view::npos || !IsLogName(value.substr(0, blank)) ||
          !ParseMonth(value.substr(blank + 1), month)) {
        return std::nullopt;
      }
      state.rolled[std::string(value.substr(0, blank))] = month;
    } else if (key == "open") {
      if (!close()) return std::nullopt;
      if (state.OpenOf(value) != nullptr) return std::nullopt;
      state.open.emplace_back();
      // Taken anew after each emplace_back, since growth of the vector may move the records and
      // leave the former pointer dangling.
      record = &state.open.back();
      record->log = value;
      step_seen = false;
    }
  }
  if (!close()) return std::nullopt;
  const auto copies = std::count_if(state.open.begin(), state.open.end(),
                                    [](const auto& r) { return IsCopyStage(r.step); });
  // Two records at the copy stage would both lay claim to CALLER.$$$, so such a snapshot is
  // refused as a whole.
  if (copies > 1) return std::nullopt;
  return state;
}

// A record of the earlier form: the rewrite of one log through CALLER.$$$.
std::optional<RolloverRecord> ParseEarlierRecord(const std::vector<std::string_view>& lines) {
  RolloverRecord r;
  bool step_seen = false, sizes = true;
  std::string_view stage;
  // Lines without ": " are plain prose for the reader and are passed over. A log path such as
  // "/opt/bbs/main/CALLER1" is cut to "CALLER1"; one without a slash stays whole, because npos + 1
  // is 0.
  for (const std::string_view line : lines) {
    std::string_view key, value;
    if (!SplitField(line, key, value)) continue;
    if (key == "stage") {
      stage = value;
    } else if (key == "log") {
      // It named the log by its host path; the folder is the journal's.
      r.log = value.substr(value.find_last_of('/') + 1);
    } else if (key == "log device" || key == "log inode" || key == "log size" ||
               key == "log head length" || key == "log head crc32c" || key == "copy size" ||
               key == "copy crc32c") {
      // Once one value fails, `sizes` stays false and the record is refused below.
      sizes = sizes && TakeField(r, key, value, step_seen);
    }
  }
  if (stage == "copied") {
    r.step = RolloverStep::kCopied;
  } else if (stage == "emptying") {
    r.step = RolloverStep::kEmptying;
  } else {
    return std::nullopt;
  }
  if (!sizes || !Consistent(r)) return std::nullopt;
  return r;
}

// The pieces of `content` that begin with `first` and end with a check
// line that gives the CRC-32C of their lines, with where each begins.
struct Checked {
  // An offset in the whole content; Save later compares it with the length of a new snapshot.
  std::int64_t start;
  std::vector<std::string_view> lines;  // the check line left out
};
std::vector<Checked> CheckedPieces(std::string_view content, std::string_view first) {
  std::vector<Checked> found;
  // The line end belongs to the search: the snapshot's title is also the beginning of the earlier
  // record's title, and without it one would be found in the other. A match may stand in the
  // middle of a line, as when a snapshot was appended behind one that was cut off.
  const std::string opening = std::string(first) + "\n";
  const std::string check = "\n" + std::string(kCheckKey) + ": ";
  for (std::size_t start = content.find(opening); start != std::string_view::npos;) {
    const std::size_t next = content.find(opening, start + opening.size());
    // A piece stops where the next title begins, so a snapshot that was cut off cannot borrow the
    // check line of the one behind it. For the last piece `next` is npos and substr stops at the
    // end.
    const std::string_view piece = content.substr(start, next - start);
    const std::size_t at = piece.find(check);
    if (at != std::string_view::npos) {
      // One byte more than `at` takes in the line end before the check line, which FormatJournal
      // had in its sum as well.
      const std::string_view body = piece.substr(0, at + 1);
      const std::string_view rest = piece.substr(at + check.size());
      std::uint32_t sum = 0;
      // Exactly eight digits and then the line end: a check line that lost even its last byte
      // counts as cut off. Whatever follows it, such as the remains of an overwritten snapshot, is
      // ignored.
      if (rest.find('\n') == 8 && ParseNumber(rest.substr(0, 8), sum, 16) &&
          sum == Crc32c::Of(body)) {
        found.push_back({std::int64_t(start), Lines(body)});
      }
    }
    start = next;
  }
  return found;
}

}  // namespace

// The pointer leads into `open` and holds only until that vector changes, as it may in Load, Write
// or Done.
const RolloverRecord* JournalState::OpenOf(std::string_view log) const {
  for (const RolloverRecord& r : open) {
    if (r.log == log) return &r;
  }
  return nullptr;
}

const RolloverRecord* JournalState::OpenCopyStage() const {
  for (const RolloverRecord& r : open) {
    if (IsCopyStage(r.step)) return &r;
  }
  return nullptr;
}

std::optional<YearMonth> JournalState::RolledIn(std::string_view log) const {
  const auto found = rolled.find(std::string(log));
  if (found == rolled.end()) return std::nullopt;
  return found->second;
}

// A slash of either kind could lead to another folder, and a line end would split the journal's
// line. The set is given with its length of 5 because it ends in a NUL, which a plain literal
// would lose.
bool IsLogName(std::string_view name) {
  return !name.empty() && name.size() <= kLongestName && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\r\n\0", 5)) == std::string_view::npos;
}

std::string_view StepName(RolloverStep step) { return kSteps[static_cast<std::size_t>(step)].name; }

std::string FormatJournal(const JournalState& state, std::uint64_t sequence, const RunDate& date,
                          const RunTime& written) {
  std::string text;
  text.append(kSnapshotLine).append("\n");
  // Must stay the second line, where ParseJournal looks for it. The number comes from the
  // parameter; state.sequence is not used.
  text.append("sequence: ").append(std::to_string(sequence)).append("\n");
  text.append("written: ").append(DateText(date) + " " + TimeText(written)).append("\n");
  for (const auto& [log, month] : state.rolled) {
    text.append("rolled: ").append(log).append(" ").append(MonthText(month)).append("\n");
  }
  for (const RolloverRecord& r : state.open) FormatRecord(text, r);
  const std::string sum = Hex(Crc32c::Of(text));
  text.append(kCheckKey).append(": ").append(sum).append("\n");
  return text;
}

JournalState ParseJournal(std::string_view content, std::int64_t* last_start) {
  std::optional<JournalState> best;
  // With no speaking snapshot the start is the content's size, which tells Save that nothing in
  // front of it needs to be kept.
  std::int64_t best_start = std::int64_t(content.size());
  for (const Checked& piece : CheckedPieces(content, kSnapshotLine)) {
    if (piece.lines.size() > 1 && piece.lines[1].starts_with("sequence: ")) {
      std::optional<JournalState> state = ParseSnapshot(piece.lines);
      // Position does not count, since after a write over the start the newest snapshot can stand
      // before older ones. On equal numbers the first one found stays.
      if (state && (!best || state->sequence > best->sequence)) {
        best = std::move(state);
        best_start = piece.start;
      }
    }
  }
  if (!best) {
    // Only the earlier form: its last whole record speaks.
    const std::vector<Checked> earlier = CheckedPieces(content, kEarlierRecordLine);
    // These records carry no number, so the search runs from the end and the last one that parses
    // wins. The state's sequence stays 0, and the first snapshot saved after it gets 1.
    for (auto piece = earlier.rbegin(); piece != earlier.rend(); ++piece) {
      if (auto record = ParseEarlierRecord(piece->lines)) {
        best.emplace();
        best->open.push_back(std::move(*record));
        best_start = piece->start;
        break;
      }
    }
  }
  if (last_start) *last_start = best_start;
  return best.value_or(JournalState{});
}

const JournalState& Journal::Load() {
  std::string content;
  EndRunOn(lock_.ReadContent(content));
  state_ = ParseJournal(content, &last_start_);
  size_ = std::int64_t(content.size());
  return state_;
}

// Replaces the log's open record or adds one, so a log never has two. The caller's `written` is
// overridden with the present time. The record must satisfy Consistent, and no other log may be at
// the copy stage with it, or the snapshot would be refused when read back.
void Journal::Write(const RolloverRecord& record) {
  const auto same = std::find_if(state_.open.begin(), state_.open.end(),
                                 [&](const RolloverRecord& r) { return r.log == record.log; });
  RolloverRecord written = record;
  written.written = TimeOf(platform_.Now());
  if (same != state_.open.end()) {
    *same = written;
  } else {
    state_.open.push_back(written);
  }
  Save();
}

void Journal::Done(const RolloverRecord& record) {
  // The erase and the new month go out in one snapshot, so a reader finds the roll-over either
  // still open or done. `record` is read again after the erase and so has to live outside
  // state_.open.
  std::erase_if(state_.open, [&](const RolloverRecord& r) { return r.log == record.log; });
  // A record of the earlier form names no month: its log keeps the rule of
  // the 1st until its next roll-over.
  if (record.month.year != 0) state_.rolled[record.log] = record.month;
  Save();
}

void Journal::Save() {
  // The clock is read once, so date and time belong together even around midnight.
  const DateTime now = platform_.Now();
  const std::string text = FormatJournal(state_, ++state_.sequence, DateOf(now), TimeOf(now));
  // Over the start only where the snapshot that speaks now lies beyond it:
  // cut off at any moment, one of the two is whole.
  if (size_ > kCompactAbove && last_start_ >= std::int64_t(text.size())) {
    // Say the text has 900 bytes, size_ is 16500 and last_start_ is 15600. The new snapshot takes
    // bytes 0 to 899 and the old one at 15600 stays whole until the file is cut. Afterwards size_
    // is 900, and the next snapshot is appended.
    EndRunOn(lock_.WriteContentFront(text));
    last_start_ = 0;
    size_ = std::int64_t(text.size());
    return;
  }
  EndRunOn(lock_.AppendContent(text));
  // Takes the old size before it grows: the appended snapshot begins where the content ended.
  last_start_ = size_;
  size_ += std::int64_t(text.size());
}

JournalState LookAtJournal(const std::string& host_lock_file) {
  std::string content;
  // Without the lock a write may be caught halfway. The check line covers that: the unfinished
  // snapshot is dropped, and an earlier whole one speaks if the content read still holds it.
  if (ReadLockFileContent(host_lock_file, content) != 0) return {};
  return ParseJournal(content);
}

}  // namespace tavrimex
