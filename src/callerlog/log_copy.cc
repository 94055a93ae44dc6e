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

constexpr IoMode kChecked = IoMode::kChecked;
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
  while (!from.ReadPiece(piece, kChecked, kPieceSize)) to.Write(piece, kChecked);
  to.WriteLine(piece, kChecked);
}

void CopyLines(TextFile& from, TextFile& to, Progress& progress, std::string& scratch) {
  LineText rules;
  std::uint64_t counted = 0;
  std::string_view text;
  bool more = true;
  do {
    more = from.ReadText(rules, scratch, text, kChecked);
    progress.Advance(rules.lines() - counted);
    counted = rules.lines();
    to.Write(text, kChecked);
  } while (more);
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
  temp.Remove(IoMode::kHeld);
  const int error = session.platform.TakeIoError();
  if (error != 0 && error != dos::kFileNotFound) throw RunEnd{error};
}

void StartCopy(Session& session, const CallerLog& log, TextFile& out) {
  const auto permissions = PermissionBitsOf(session.platform.ToHost(log.path()));
  RemoveTempCopy(session, log);
  out.SetName(TempCopyPath(log));
  out.CreateNew(kChecked, permissions.value_or(0600));
}

int PublishCopy(Session& session, const CallerLog& log, TextFile& out, IoMode finish) {
  out.Sync(finish);
  out.Close(finish);
  if (finish == IoMode::kHeld) {
    if (const int error = session.platform.TakeIoError(); error != 0) return error;
  }
  out.Rename(CopyPath(log), kChecked);
  SyncLogFolder(session, log);
  return 0;
}

int WriteBack(Session& session, const CallerLog& log, Progress& progress, IoMode finish) {
  Screen& screen = session.screen;
  TextFile& copy_in = session.input;
  TextFile& log_out = session.output;
  copy_in.SetName(CopyPath(log));
  copy_in.Open(kChecked, TextFile::Links::kRefuse);
  log_out.SetName(log.path());

  // From here until the log is whole again a break waits: it is honoured
  // once the log is complete, never in the middle.
  const bool break_check = screen.break_check();
  screen.SetBreakCheck(false);
  log_out.Create(kChecked);
  progress.Restart();
  std::string scratch;
  CopyLines(copy_in, log_out, progress, scratch);
  copy_in.Close(kChecked);
  // The log is on the disk before its copy goes.
  log_out.Sync(finish);
  log_out.Close(finish);
  if (finish == IoMode::kHeld) {
    if (const int error = session.platform.TakeIoError(); error != 0) return error;
  }
  copy_in.Remove(kChecked);
  screen.SetBreakCheck(break_check);
  screen.CheckBreak();
  return 0;
}

}  // namespace tavrimex
