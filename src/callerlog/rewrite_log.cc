#include "callerlog/rewrite_log.h"

#include <string>
#include <utility>

#include "calendar/stamps.h"
#include "callerlog/log_folder.h"
#include "callerlog/log_records.h"
#include "console/console.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/dos_error.h"
#include "os/folder_lock.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

constexpr std::string_view kCopyName = "CALLER.$$$";
constexpr IoMode kChecked = IoMode::kChecked;
constexpr IoMode kHeld = IoMode::kHeld;
// Lines carried into the trimmed log are copied whole; the line tests look
// only at the characters they name.
constexpr std::size_t kWholeLine = TextFile::kWholeLine;

// The line counter on row ScreenRow + 2. It counts past any 16-bit limit and
// is shown as it is. It runs once a line over logs of millions of lines, so
// it counts in its decimal digits and writes only those that changed; the
// screen then holds exactly what writing the whole number would leave.
class Progress {
 public:
  explicit Progress(Session& session)
      : screen_(session.screen), row_(session.state.screen_row + 2) {}

  // Clears the row; the counter starts again from 0.
  void Restart() {
    screen_.MoveCursor(1, row_);
    screen_.ClearToLineEnd();
    digits_.clear();
  }

  void Step() {
    // A break is honoured with the cursor after the whole number, so its
    // "^C" follows the count instead of covering its digits.
    screen_.MoveCursor(kColumn + static_cast<int>(digits_.size()), row_);
    screen_.CheckBreak();
    // Add 1 from the last digit on; a carry past the first adds a digit.
    std::size_t changed = digits_.size();
    while (changed > 0 && digits_[changed - 1] == '9') digits_[--changed] = '0';
    if (changed == 0) {
      digits_.insert(digits_.begin(), '1');
    } else {
      ++digits_[--changed];
    }
    screen_.MoveCursor(kColumn + static_cast<int>(changed), row_);
    screen_.WriteRaw(std::string_view(digits_).substr(changed));
  }

 private:
  static constexpr int kColumn = 2;
  Screen& screen_;
  int row_;
  std::string digits_;  // empty for 0
};

void ShowHeading(Session& session) {
  session.screen.MoveCursor(2, session.state.screen_row);
  session.screen.ClearToLineEnd();
  session.console.ColorWrite(colour::kWhite, "Updating: ");
  session.console.ColorWrite(colour::kLightCyan, session.state.log_name);
}

// The count file could not be opened: its line goes into the error log in
// the program's folder. A file created here starts with that line.
void LogCountFileKept(Session& session) {
  const RunState& st = session.state;
  TextFile& log = session.error_log;
  log.Assign(st.home_dir + std::string(kErrorLogName));
  log.Reset(kHeld);
  if (session.platform.TakeIoError() != 0) log.Rewrite(kChecked);
  log.Append(kChecked);
  log.WriteLine(st.count_file_path + " not deleted: " + st.run_date + " - " + st.run_time,
                kChecked);
  log.Close(kChecked);
}

void DeleteCountFile(Session& session) {
  const RunState& st = session.state;
  if (st.count_file_path.empty()) return;
  // Tested through a file of its own that is never left open.
  TextFile count_file(session.platform);
  count_file.Assign(st.count_file_path);
  count_file.Reset(kHeld);
  if (session.platform.TakeIoError() != 0) {
    LogCountFileKept(session);
    return;
  }
  // A count file that stays is no reason to stop the roll-over.
  count_file.Close(kHeld);
  count_file.Erase(kHeld);
  session.platform.TakeIoError();
}

// Reads the caller log up to its first line of the day, which is then in
// WorkLine; `preceding` is the line before it unless that is a separator
// or empty. False when the log holds no line of the day (the whole log has
// been read). The log stays open on the input file.
bool ScanForDay(Session& session, Progress& progress, const std::string& log_date,
                std::string& preceding) {
  RunState& st = session.state;
  TextFile& log = session.input;
  log.Assign(st.log_dir + st.log_name);
  log.Reset(kChecked);
  progress.Restart();
  session.console.SetColor(colour::kYellow);
  bool found = false;
  do {
    // An empty log is one pass without a read: WorkLine keeps the empty
    // line of the head scan.
    if (!log.Eof(kChecked)) log.ReadLineInto(st.work_line, kChecked, kWholeLine);
    progress.Step();
    if (IsLineOfDay(st.work_line, log_date)) {
      found = true;
    } else {
      // WorkLine is read again before its next use, so the line moves
      // instead of being copied.
      std::swap(preceding, st.work_line);
      if (IsSeparatorLine(preceding)) preceding.clear();
    }
  } while (!log.Eof(kChecked) && !found);
  return found;
}

// Copies what is left of `from` to `to`, line by line, counting.
void CopyRest(Session& session, Progress& progress, TextFile& from, TextFile& to) {
  std::string& line = session.state.work_line;
  while (!from.Eof(kChecked)) {
    progress.Step();
    from.ReadLineInto(line, kChecked, kWholeLine);
    to.WriteLine(line, kChecked);
  }
}

// From here until the log is whole again a break waits: it is honoured
// once the log is complete, never in the middle.
void HoldBreaks(Session& session) { session.screen.SetBreakCheck(false); }
void HonourBreaks(Session& session) {
  session.screen.SetBreakCheck(true);
  session.screen.CheckBreak();
}

std::string CopyPath(const RunState& st) { return st.log_dir + std::string(kCopyName); }

// Runs in one folder share CALLER.$$$, so they take turns: from before the
// log is read (so that what a run read is still what it rewrites) until the
// copy is erased.
void TakeTurn(Session& session, FolderLock& lock) {
  // While it waits, the screen shows what the run has written so far.
  const int error = lock.Acquire(LogHostFolder(session), [&session] {
    session.screen.Flush();
    session.screen.CheckBreak();
  });
  if (error != 0) throw RunEnd{error};
}

// The copy must be another file than the log, or creating it would empty
// the log before anything is copied.
void CheckCopyIsNotTheLog(Session& session) {
  const RunState& st = session.state;
  if (session.platform.ToHost(CopyPath(st)) == session.platform.ToHost(st.log_dir + st.log_name)) {
    throw RunEnd{dos::kAccessDenied};
  }
}

// Cuts the log to the lines of the day through CALLER.$$$. The log is open
// on the input file with its first line of the day in WorkLine.
void TrimLog(Session& session, Progress& progress, FolderLock& lock, const std::string& preceding) {
  RunState& st = session.state;
  TextFile& log_in = session.input;
  TextFile& copy_out = session.output;
  CheckCopyIsNotTheLog(session);

  copy_out.Assign(CopyPath(st));
  copy_out.Rewrite(kChecked);
  copy_out.WriteLine(kSeparatorLine, kChecked);
  if (!preceding.empty()) copy_out.WriteLine(preceding, kChecked);
  copy_out.WriteLine(st.work_line, kChecked);
  CopyRest(session, progress, log_in, copy_out);
  log_in.Close(kChecked);
  // The copy, and its name in the folder, are on the disk before the log
  // is emptied.
  copy_out.Sync(kChecked);
  copy_out.Close(kChecked);
  if (const int error = lock.SyncFolder(); error != 0) throw RunEnd{error};

  TextFile& copy_in = session.input;
  TextFile& log_out = session.output;
  copy_in.Assign(CopyPath(st));
  copy_in.Reset(kChecked);
  log_out.Assign(st.log_dir + st.log_name);
  HoldBreaks(session);
  // Written over its old bytes and cut behind the last line: the log ends
  // as if emptied and written again, without freeing all its blocks first.
  log_out.Overwrite(kChecked);
  progress.Restart();
  CopyRest(session, progress, copy_in, log_out);
  copy_in.Close(kChecked);
  // The log is on the disk before its copy goes.
  log_out.Sync(kChecked);
  copy_in.Erase(kChecked);
  lock.Release();
  log_out.Close(kChecked);
  HonourBreaks(session);
}

// Replaces the log with the scheduled-event record. The log is open on the
// input file.
void WriteFreshLog(Session& session, const std::string& log_date) {
  RunState& st = session.state;
  TextFile& log = session.input;
  log.Close(kChecked);
  HoldBreaks(session);
  log.Rewrite(kChecked);
  for (const std::string& line : FormatEventRecord(st, log_date)) log.WriteLine(line, kChecked);
  // Writing out and closing are one step that may fail: its failure is
  // the catalogue's, whether the buffer or the close gave it.
  log.Sync(kHeld);
  log.Close(kHeld);
  if (session.platform.TakeIoError() != 0) RaiseError(session, Condition::kNewLogCloseFailed);
  HonourBreaks(session);
}

std::string SummaryText(const RunState& st, std::string_view what) {
  std::string text(what);
  if (st.node_number != 0) text += st.node_text;
  text += " file";
  return text;
}

}  // namespace

void RewriteLog(Session& session) {
  RunState& st = session.state;
  ShowHeading(session);
  DeleteCountFile(session);

  const std::string log_date = LogDate(st.run_date);
  Progress progress(session);
  FolderLock lock;
  TakeTurn(session, lock);
  std::string preceding;
  if (ScanForDay(session, progress, log_date, preceding)) {
    TrimLog(session, progress, lock, preceding);
    st.summary() = SummaryText(st, "Tavrimex updated CALLER");
  } else {
    WriteFreshLog(session, log_date);
    st.summary() = SummaryText(st, "Tavrimex wrote a new CALLER");
  }
}

}  // namespace tavrimex
