#include "callerlog/log_copy.h"

#include <cerrno>

#include "callerlog/caller_log.h"
#include "callerlog/log_folder.h"
#include "failure/session.h"
#include "os/dos_error.h"
#include "os/file_identity.h"
#include "os/file_system_sync.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

// A line goes from file to file in pieces of this size at most.
constexpr std::size_t kPieceSize = 16 * 1024;

void SyncLogFolder(Session& session, const CallerLog& log) {
  if (const int error = SyncFolder(LogHostFolder(session, log)); error != 0) throw RunEnd{error};
}

}  // namespace

std::string CopyPath(const CallerLog& log) { return log.dir + std::string(kCopyName); }
std::string TempCopyPath(const CallerLog& log) { return log.dir + std::string(kTempCopyName); }

Progress::Progress(Session& session) : status_(&session.status) {}

Progress Progress::Silent(Session& session) {
  Progress silent(session);
  silent.status_ = nullptr;
  return silent;
}

Progress::~Progress() {
  // A run that ends on the way shows the lines it counted; no break is
  // looked for here.
  if (status_ && pending_ > 0) status_->AddToCount(pending_);
}

void Progress::Restart() {
  pending_ = 0;
  if (status_) status_->RestartCount();
}

void Progress::Show() {
  if (pending_ == 0) return;
  const std::uint64_t steps = pending_;
  pending_ = 0;
  if (!status_) return;
  status_->AddToCount(steps - 1);
  status_->CheckBreakAfterCount();
  status_->AddToCount(1);
}

void CopyLine(TextFile& from, TextFile& to, std::string& piece) {
  while (!from.ReadPiece(piece, kPieceSize)) to.Write(piece);
  to.WriteLine(piece);
}

std::uint64_t CopyLines(TextFile& from, TextFile& to, Progress& progress, std::string& scratch) {
  LineText rules;
  std::uint64_t counted = 0;
  std::string_view text;
  bool more = true;
  do {
    more = from.ReadText(rules, scratch, text);
    progress.Advance(rules.lines() - counted);
    counted = rules.lines();
    to.Write(text);
  } while (more);
  return rules.lines();
}

void CheckCopyIsNotTheLog(Session& session, const CallerLog& log) {
  Platform& platform = session.platform;
  const auto copy = IdentityOf(platform.ToHost(CopyPath(log)));
  if (copy && copy == IdentityOf(platform.ToHost(log.path()))) {
    throw RunEnd{dos::kAccessDenied};
  }
}

void RemoveTempCopy(Session& session, const CallerLog& log) {
  TextFile& temp = session.output;
  temp.SetName(TempCopyPath(log));
  const int error = temp.TryRemove();
  if (error != 0 && error != dos::kFileNotFound) throw RunEnd{error};
}

void StartCopy(Session& session, const CallerLog& log, TextFile& out) {
  const auto permissions = PermissionBitsOf(session.platform.ToHost(log.path()));
  RemoveTempCopy(session, log);
  out.SetName(TempCopyPath(log));
  out.CreateNew(permissions.value_or(0600));
}

namespace {

// Makes `file` durable and closes it, held: a failed sync is the one given
// back, and the file is closed all the same (the close tries once more to
// write out what the sync could not).
int SyncAndClose(TextFile& file) {
  const int synced = file.TrySync();
  const int closed = file.TryClose();
  return synced != 0 ? synced : closed;
}

// The copy is whole, durable and closed: it becomes CALLER.$$$.
void NameCopy(Session& session, const CallerLog& log, TextFile& out) {
  out.Rename(CopyPath(log));
  SyncLogFolder(session, log);
}

// Empties the caller log and has `refill` write it again from CALLER.$$$,
// on the output file, left open for its sync. A break waits from here until
// EndWriteBack, which is given what this gives: the break check as it was.
template <typename Refill>
bool RefillLog(Session& session, const CallerLog& log, Progress& progress, Refill refill) {
  Screen& screen = session.screen;
  TextFile& copy_in = session.input;
  TextFile& log_out = session.output;
  copy_in.SetName(CopyPath(log));
  copy_in.Open(TextFile::Links::kRefuse);
  log_out.SetName(log.path());

  // From here until the log is whole again a break waits: it is honoured
  // once the log is complete, never in the middle.
  const bool break_check = screen.break_check();
  screen.SetBreakCheck(false);
  log_out.Create();
  progress.Restart();
  refill(copy_in, log_out);
  copy_in.Close();
  return break_check;
}

// Through the line rules, counting.
bool RefillLogByLines(Session& session, const CallerLog& log, Progress& progress) {
  return RefillLog(session, log, progress, [&](TextFile& copy_in, TextFile& log_out) {
    std::string scratch;
    CopyLines(copy_in, log_out, progress, scratch);
  });
}

// The log is whole and on the disk: its copy goes, and a break that waited
// is honoured.
void EndWriteBack(Session& session, bool break_check) {
  session.input.Remove();
  session.screen.SetBreakCheck(break_check);
  session.screen.CheckBreak();
}

}  // namespace

void PublishCopy(Session& session, const CallerLog& log, TextFile& out) {
  out.Sync();
  out.Close();
  NameCopy(session, log, out);
}

int TryPublishCopy(Session& session, const CallerLog& log, TextFile& out) {
  if (const int error = SyncAndClose(out); error != 0) return error;
  NameCopy(session, log, out);
  return 0;
}

void WriteBack(Session& session, const CallerLog& log, Progress& progress) {
  const bool break_check = RefillLogByLines(session, log, progress);
  // The log is on the disk before its copy goes.
  session.output.Sync();
  session.output.Close();
  EndWriteBack(session, break_check);
}

int TryWriteBack(Session& session, const CallerLog& log, Progress& progress) {
  const bool break_check = RefillLogByLines(session, log, progress);
  if (const int error = SyncAndClose(session.output); error != 0) return error;
  EndWriteBack(session, break_check);
  return 0;
}

void WriteBackAsWritten(Session& session, const CallerLog& log, Progress& progress,
                        std::uint64_t lines) {
  const bool break_check =
      RefillLog(session, log, progress, [&](TextFile& copy_in, TextFile& log_out) {
        // The copy goes once the log is durable: its pages are not wanted.
        log_out.WriteRestOf(copy_in, InPages::kDrop);
        progress.Advance(lines);
      });
  // The log is on the disk before its copy goes.
  session.output.Sync();
  session.output.Close();
  EndWriteBack(session, break_check);
}

}  // namespace tavrimex
