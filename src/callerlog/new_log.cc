#include "callerlog/new_log.h"

#include <cstdint>
#include <string>
#include <tuple>

#include "calendar/stamps.h"
#include "callerlog/caller_log.h"
#include "callerlog/copy_stage.h"
#include "callerlog/log_copy.h"
#include "callerlog/log_folder.h"
#include "callerlog/log_records.h"
#include "callerlog/run_state.h"
#include "console/status_screen.h"
#include "failure/error_catalogue.h"
#include "os/dated_line_search.h"
#include "os/dos_path.h"
#include "os/file_identity.h"
#include "os/folder_lock.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

// The line tests look at the first characters of a line only; the lines
// themselves are carried whole, in pieces.
constexpr std::size_t kTestedLength = 255;

// Where the trimmed log's lines start in the caller log: at the line before
// the first line of the day when that line is kept, else at the day's first
// line.
struct DayStart {
  bool found = false;
  std::int64_t offset = 0;
  int lines_before_rest = 0;  // the kept line and the day's first: 1 or 2
};

// Whether `head`, a line's first characters, is dated `from` or later.
bool DatedFrom(const void* from, std::string_view head) {
  return IsLineDatedFrom(head, *static_cast<const RunDate*>(from));
}

// Reads the caller log `log` up to its first line dated `keep_from` or
// later (the day's first, on the 1st), counting. The log is searched in
// pieces of a megabyte for a line end followed by a date; only such a line
// is tested, and only the line found and the one before it are read as
// lines. The line before is kept unless it is a separator or empty. When
// the log holds no such line, the whole text has been read.
DayStart ScanForDay(TextFile& log, Progress& progress, const RunDate& keep_from) {
  DatedLineSearch search(DatedFrom, &keep_from);
  std::uint64_t counted = 0;
  std::string_view piece;
  bool found = false;
  while (!found && !search.ended() && log.NextPiece(piece)) {
    found = search.Take(piece);
    progress.Advance(search.lines() - counted);
    counted = search.lines();
  }
  if (!found && !search.ended()) found = search.Finish();
  // An empty log is one pass over an empty line.
  if (search.lines() == 0) progress.Step();
  progress.Advance(search.lines() - counted);
  if (!found) {
    // The text's end is where the reading stopped: at its Ctrl-Z.
    if (search.ended()) log.Seek(search.ended_at());
    return {};
  }
  const std::int64_t day = search.found_at();
  const std::int64_t before = log.StartOfLineBefore(day);
  if (before < 0) return {true, day, 1};
  log.Seek(before);
  const std::string kept = log.ReadLine(kTestedLength);
  if (kept.empty() || IsSeparatorLine(kept)) return {true, day, 1};
  return {true, before, 2};
}

// Cuts the log, open in `log_in` with its lines of the day found, to those
// lines through CALLER.$$$.
void TrimLog(Screen& screen, TextFile& log_in, CopyStage& rewrite, Progress& progress,
             const DayStart& day) {
  TextFile& copy = rewrite.StartCopy();
  copy.WriteLine(kSeparatorLine);
  // The kept line and the first line of the day were counted by the scan.
  log_in.Seek(day.offset);
  std::string piece;
  for (int i = 0; i < day.lines_before_rest; ++i) CopyLine(log_in, copy, piece);
  // The separator, the lines before the rest and the rest: each ends with
  // CR LF, so the copy's lines follow the line rules as they stand.
  const std::uint64_t copy_lines = 1 + day.lines_before_rest + CopyLines(log_in, copy, progress);
  const std::int64_t log_size = log_in.TextExtent();
  log_in.Close();
  rewrite.PublishCopy(log_size);
  rewrite.WriteBack(screen, progress, copy_lines);
}

// Replaces the log, read to its end in `log_in`, with the scheduled-event
// record, through CALLER.$$$ as the trim does. Writing the record out and
// closing the file are one step that may fail, on the copy or on the log:
// its failure is the catalogue's: false then.
[[nodiscard]] bool WriteFreshLog(Screen& screen, const RunStamp& stamp, const CallerLog& log,
                                 TextFile& log_in, CopyStage& rewrite) {
  const std::int64_t log_size = log_in.TextExtent();
  log_in.Close();
  TextFile& copy = rewrite.StartCopy();
  for (const std::string& line : FormatEventRecord(stamp.date, stamp.time, log.node_number)) {
    copy.WriteLine(line);
  }
  if (rewrite.TryPublishCopy(log_size) != 0) {
    // Not yet CALLER.$$$: the log is as it was, and the partial copy goes.
    rewrite.DiscardCopy();
    return false;
  }
  // The write-back does not count: the fresh log shows the scan's count.
  Progress silent = Progress::Silent();
  return rewrite.TryWriteBack(screen, silent, 0) == 0;
}

std::string SummaryText(const CallerLog& log, std::string_view what) {
  std::string text(what);
  if (log.node_number != 0) text += log.node_text;
  text += " file";
  return text;
}

}  // namespace

std::optional<NewLog> WriteNewLog(const NewLogServices& services, const RunStamp& stamp,
                                  const CallerLog& log, const RolloverFiles& files,
                                  Journal& journal, const RolloverRecord& record) {
  services.status.Updating(log.name);
  TextFile log_in(services.platform);
  log_in.SetName(log.path());
  log_in.Open();
  services.status.StartCount();
  Progress progress(services.status);
  const DayStart day = ScanForDay(log_in, progress, KeepFrom(record));
  CopyStage rewrite(services.platform, files, journal, record);
  if (day.found) {
    TrimLog(services.screen, log_in, rewrite, progress, day);
    return NewLog::kTrimmed;
  }
  if (!WriteFreshLog(services.screen, stamp, log, log_in, rewrite)) return std::nullopt;
  return NewLog::kFresh;
}

std::string SummaryOf(const CallerLog& log, NewLog made) {
  return SummaryText(
      log, made == NewLog::kTrimmed ? "Tavrimex updated CALLER" : "Tavrimex wrote a new CALLER");
}

}  // namespace tavrimex
