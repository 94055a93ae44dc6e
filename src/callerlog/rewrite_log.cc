#include "callerlog/rewrite_log.h"

#include <cstdint>
#include <string>
#include <tuple>

#include "calendar/stamps.h"
#include "callerlog/caller_log.h"
#include "callerlog/log_copy.h"
#include "callerlog/log_folder.h"
#include "callerlog/log_records.h"
#include "callerlog/log_rewrite.h"
#include "callerlog/run_state.h"
#include "console/status_screen.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/dos_path.h"
#include "os/file_identity.h"
#include "os/folder_lock.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

// The line tests look at the first characters of a line only; the lines
// themselves are carried whole, in pieces.
constexpr std::size_t kTestedLength = 255;

// The count file could not be opened, or is a file of the roll-over: its
// line goes into the error log in the program's folder. A file created here
// starts with that line.
void LogCountFileKept(Session& session, const RunState& st) {
  TextFile& log = session.error_log;
  log.SetName(st.installation.home_dir + std::string(kErrorLogName));
  if (log.TryOpen() != 0) log.Create();
  log.Append();
  log.WriteLine(st.installation.count_file_path +
                " not deleted: " + StampText(st.run_date, st.run_time));
  log.Close();
}

// True when the count file is the caller log, its copy, the folder's lock
// file or the archive just made, by whatever name or link it is reached; or
// a name in the log's folder that begins with the archive's name.
bool IsFileOfTheRollover(Platform& platform, const RunState& st, const RolloverFiles& files,
                         std::string_view archive_base) {
  if (HasDriveLetter(st.installation.count_file_path)) return false;
  const std::string count = platform.ToHost(st.installation.count_file_path);
  const auto identity = IdentityOf(count);
  if (!identity) return false;  // it does not open either
  for (const std::string* own : {&files.log, &files.copy, &files.temp_copy, &files.lock}) {
    if (IdentityOf(*own) == identity) return true;
  }
  if (archive_base.empty()) return false;
  for (const FileIdentity& archive : IdentitiesByPrefix(files.folder, std::string(archive_base))) {
    if (archive == *identity) return true;
  }
  const std::size_t slash = count.find_last_of('/');
  const std::string count_folder = slash == 0 ? "/" : count.substr(0, slash);
  const std::string count_name = UpperCase(count.substr(slash + 1));
  return IdentityOf(count_folder) == IdentityOf(files.folder) &&
         count_name.starts_with(UpperCase(archive_base));
}

void DeleteCountFile(Session& session, const RunState& st, const RolloverFiles& files,
                     std::string_view archive_base) {
  if (st.installation.count_file_path.empty()) return;
  if (IsFileOfTheRollover(session.platform, st, files, archive_base)) {
    return LogCountFileKept(session, st);
  }
  // Tested through a file of its own that is never left open.
  TextFile count_file(session.platform);
  count_file.SetName(st.installation.count_file_path);
  if (count_file.TryOpen() != 0) {
    LogCountFileKept(session, st);
    return;
  }
  // A count file that stays is no reason to stop the roll-over. One that
  // fails to close is not removed either.
  if (count_file.TryClose() == 0) std::ignore = count_file.TryRemove();
}

// Where the trimmed log's lines start in the caller log: at the line before
// the first line of the day when that line is kept, else at the day's first
// line.
struct DayStart {
  bool found = false;
  std::int64_t offset = 0;
  int lines_before_rest = 0;  // the kept line and the day's first: 1 or 2
};

// Reads the caller log `log` up to its first line of the day, counting. The
// line before it is kept unless it is a separator or empty. When the log
// holds no line of the day, the whole log has been read.
DayStart ScanForDay(TextFile& log, Progress& progress, const std::string& log_date) {
  std::int64_t before = -1;  // where the line before began
  std::string scratch;
  std::string_view line;
  std::int64_t line_start = 0;
  // The lines are tested where they lie, none copied; only the one before
  // the day's first is looked at again, to know whether it is kept.
  bool any = false;
  while (log.NextLine(kTestedLength, scratch, line, line_start)) {
    any = true;
    progress.Step();
    if (IsLineOfDay(line, log_date)) {
      progress.Show();
      if (before < 0) return {true, line_start, 1};
      log.Seek(before);
      const std::string kept = log.ReadLine(kTestedLength);
      if (kept.empty() || IsSeparatorLine(kept)) return {true, line_start, 1};
      return {true, before, 2};
    }
    before = line_start;
  }
  // An empty log is one pass without a read, over an empty line.
  if (!any) progress.Step();
  progress.Show();
  return {};
}

// Cuts the log, open in `log_in` with its lines of the day found, to those
// lines through CALLER.$$$.
void TrimLog(Screen& screen, TextFile& log_in, LogRewrite& rewrite, Progress& progress,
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
// its failure is the catalogue's.
void WriteFreshLog(Session& session, const RunState& st, const CallerLog& log, TextFile& log_in,
                   LogRewrite& rewrite) {
  const std::int64_t log_size = log_in.TextExtent();
  log_in.Close();
  TextFile& copy = rewrite.StartCopy();
  for (const std::string& line : FormatEventRecord(st.run_date, st.run_time, log.node_number)) {
    copy.WriteLine(line);
  }
  if (rewrite.TryPublishCopy(log_size) != 0) {
    // Not yet CALLER.$$$: the log is as it was, and the partial copy goes.
    rewrite.DiscardCopy();
    RaiseError(session, Condition::kNewLogCloseFailed, FactsOf(st));
  }
  // The write-back does not count: the fresh log shows the scan's count.
  Progress silent = Progress::Silent();
  if (rewrite.TryWriteBack(session.screen, silent, 0) != 0) {
    RaiseError(session, Condition::kNewLogCloseFailed, FactsOf(st));
  }
}

std::string SummaryText(const CallerLog& log, std::string_view what) {
  std::string text(what);
  if (log.node_number != 0) text += log.node_text;
  text += " file";
  return text;
}

}  // namespace

std::string RewriteLog(Session& session, const RunState& st, const CallerLog& log,
                       const RolloverFiles& files, std::string_view archive_base,
                       FolderLock& lock) {
  session.status.Updating(log.name);
  DeleteCountFile(session, st, files, archive_base);

  const std::string log_date = LogDate(st.run_date);
  TextFile log_in(session.platform);
  log_in.SetName(log.path());
  log_in.Open();
  session.status.StartCount();
  Progress progress(session.status);
  const DayStart day = ScanForDay(log_in, progress, log_date);
  LogRewrite rewrite(session.platform, files, lock);
  if (day.found) {
    TrimLog(session.screen, log_in, rewrite, progress, day);
  } else {
    WriteFreshLog(session, st, log, log_in, rewrite);
  }
  // The copy is gone: the roll-over of this log is over.
  lock.Release();
  return SummaryText(log, day.found ? "Tavrimex updated CALLER" : "Tavrimex wrote a new CALLER");
}

}  // namespace tavrimex
