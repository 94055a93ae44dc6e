#include "callerlog/copy_stage.h"

#include <algorithm>
#include <tuple>

#include "callerlog/log_copy.h"
#include "os/byte_file.h"
#include "os/dos_error.h"
#include "os/file_identity.h"
#include "os/file_system_sync.h"
#include "os/folder_lock.h"
#include "os/run_end.h"
#include "screen/screen.h"

namespace tavrimex {
namespace {

constexpr std::int64_t kLeastHead = 64 * 1024;
constexpr int kHeadLines = 4;

// Makes `file` durable and closes it, held: a failed sync is the one given
// back, and the file is closed all the same (the close tries once more to
// write out what the sync could not).
int SyncAndClose(TextFile& file) {
  const int synced = file.TrySync();
  const int closed = file.TryClose();
  return synced != 0 ? synced : closed;
}

void RemoveIfThere(const std::string& host_path) {
  const int error = RemoveEntry(host_path);
  if (error != dos::kFileNotFound) EndRunOn(error);
}

// The log's bytes from `from` to its end go behind the copy, made durable;
// `record` is brought up to the copy's new size and checksum, for the
// caller to write.
ByteFile::Appended AppendToCopy(const ByteFile& log, std::int64_t from, ByteFile& copy,
                                RolloverRecord& record) {
  Crc32c crc(record.copy_crc);
  ByteFile::Appended appended;
  EndRunOn(copy.AppendFrom(log, from, crc, appended));
  EndRunOn(copy.Sync());
  record.copy_size += appended.bytes;
  record.copy_crc = crc.value();
  return appended;
}

// What the board logged behind the log's `record.log_size` goes behind the
// copy, and the record follows, until the log has grown no further; gives
// the lines so added. The board may go on logging callers while a roll-over
// runs: nothing it logged before the log is emptied is lost.
std::uint64_t CatchUp(ByteFile& log, ByteFile& copy, Journal& journal, RolloverRecord& record) {
  std::uint64_t lines = 0;
  for (;;) {
    std::int64_t size = 0;
    EndRunOn(log.Size(size));
    if (size <= record.log_size) return lines;
    const ByteFile::Appended appended = AppendToCopy(log, record.log_size, copy, record);
    record.log_size += appended.bytes;
    journal.Write(record);
    lines += appended.line_ends;
  }
}

// The copy's names can take it: neither leads to the log itself, and
// CALLER.$$$ is no folder, which the copy could not be named over.
void CheckCopyNames(const RolloverFiles& files) {
  const auto log = IdentityOf(files.log);
  for (const std::string* name : {&files.copy, &files.temp_copy}) {
    if (log && IdentityOf(*name) == log) {
      throw RunEnd{dos::kAccessDenied, *name + ": leads to the caller log itself"};
    }
  }
  if (IsFolderEntry(files.copy)) throw RunEnd{dos::kAccessDenied, files.copy + ": Is a directory"};
}

}  // namespace

int HeadLength(const ByteFile& copy, std::int64_t log_size, std::int64_t& length) {
  std::string piece(kLeastHead, '\0');
  std::int64_t at = 0;
  int lines = 0;
  for (;;) {
    std::size_t got = 0;
    if (const int error = copy.ReadAt(at, piece.data(), piece.size(), got); error != 0) {
      return error;
    }
    const std::string_view read(piece.data(), got);
    std::size_t lf = 0;
    for (std::size_t from = 0; lines < kHeadLines; from = lf + 1) {
      lf = read.find('\n', from);
      if (lf == std::string_view::npos) break;
      ++lines;
    }
    if (lines == kHeadLines) {
      at += std::int64_t(lf) + 1;
      break;
    }
    at += std::int64_t(got);
    if (got < piece.size()) break;
  }
  length = std::min(log_size, std::max(kLeastHead, at));
  return 0;
}

std::string CheckRewritable(const RolloverFiles& files) {
  CheckCopyNames(files);
  // Cut in place, a log with other names would be cut under them too (a
  // backup made with links).
  if (const auto facts = EntryOf(files.log);
      facts && facts->kind == EntryFacts::Kind::kRegular && facts->links > 1) {
    return files.log + " has " + std::to_string(facts->links) +
           " links: cutting it in place would cut the other names too";
  }
  ByteFile writable;
  EndRunOn(writable.Open(files.log, ByteFile::Access::kWrite));
  EndRunOn(writable.Close());
  RemoveIfThere(files.temp_copy);
  EndRunOn(CheckCreatable(files.temp_copy));
  return {};
}

CopyStage::CopyStage(Platform& platform, RolloverFiles files, Journal& journal,
                     RolloverRecord record)
    : files_(std::move(files)), journal_(journal), copy_(platform), record_(std::move(record)) {}

TextFile& CopyStage::StartCopy() {
  CheckCopyNames(files_);
  RemoveIfThere(files_.temp_copy);
  const auto permissions = PermissionBitsOf(files_.log);
  copy_.SetHostName(files_.temp_copy);
  copy_.CreateNew(permissions.value_or(0600));
  return copy_;
}

void CopyStage::PublishCopy(std::int64_t log_size) { EndRunOn(TryPublishCopy(log_size)); }

int CopyStage::TryPublishCopy(std::int64_t log_size) {
  if (const int error = SyncAndClose(copy_); error != 0) return error;
  RolloverRecord& record = record_;
  record.step = RolloverStep::kCopied;
  record.log_size = log_size;
  record.copy_size = copy_.written_size();
  record.copy_crc = copy_.written_checksum();
  ByteFile log, copy;
  EndRunOn(log.Open(files_.log, ByteFile::Access::kRead));
  EndRunOn(log.Identity(record.log_identity));
  EndRunOn(copy.Open(files_.temp_copy, ByteFile::Access::kRead, ByteFile::Links::kRefuse));
  EndRunOn(HeadLength(copy, log_size, record.head_length));
  bool whole = false;
  EndRunOn(log.Checksum(0, record.head_length, record.head_crc, whole));
  // The record is on the disk before the copy has the name that it speaks
  // for, and the name before the log is touched.
  journal_.Write(record);
  EndRunOn(RenameEntry(files_.temp_copy, files_.copy));
  EndRunOn(SyncFolder(files_.folder));
  record.step = RolloverStep::kPublished;
  journal_.Write(record);
  return 0;
}

void CopyStage::DiscardCopy() { std::ignore = RemoveEntry(files_.temp_copy); }

void CopyStage::WriteBack(Screen& screen, Progress& progress, std::uint64_t copy_lines) {
  EndRunOn(TryWriteBack(screen, progress, copy_lines));
}

int CopyStage::TryWriteBack(Screen& screen, Progress& progress, std::uint64_t copy_lines) {
  return CompleteRewrite(files_, journal_, record_, screen, progress, copy_lines);
}

int CompleteRewrite(const RolloverFiles& files, Journal& journal, RolloverRecord record,
                    Screen& screen, Progress& progress, std::uint64_t copy_lines,
                    std::uint64_t* added) {
  ByteFile log, copy;
  EndRunOn(log.Open(files.log, ByteFile::Access::kReadWrite));
  EndRunOn(copy.Open(files.copy, ByteFile::Access::kReadWrite, ByteFile::Links::kRefuse));
  // Written only when it is the file the record binds, with no other name
  // that the emptying would empty too; the copy has no other name either.
  EntryFacts log_facts, copy_facts;
  EndRunOn(log.Facts(log_facts));
  EndRunOn(copy.Facts(copy_facts));
  if (log_facts.inode != record.log_identity.inode || log_facts.links != 1) {
    throw RunEnd{dos::kAccessDenied, files.log + ": not the file its record names, or it has " +
                                         std::to_string(log_facts.links) + " links"};
  }
  if (copy_facts.links != 1) {
    throw RunEnd{dos::kAccessDenied, files.copy + ": has other names"};
  }
  std::uint64_t lines = copy_lines + CatchUp(log, copy, journal, record);
  record.step = RolloverStep::kEmptying;
  journal.Write(record);
  // What came while the record was written; the log is emptied right after
  // the last look.
  lines += CatchUp(log, copy, journal, record);
  if (added) *added = lines - copy_lines;

  // From here until the log is whole again a break waits: it is honoured
  // once the log is complete, never in the middle.
  const bool break_check = screen.break_check();
  screen.SetBreakCheck(false);
  EndRunOn(log.Truncate(0));
  progress.Restart();
  std::int64_t written = 0;
  // What the board logs while the log is written again lands at its end,
  // where the next step would write over it: after each step, it goes
  // behind the copy first (the record following), and so is written back
  // at the end.
  const auto keep_board_lines = [&](std::int64_t end) {
    std::int64_t size = 0;
    EndRunOn(log.Size(size));
    if (size <= end) return;
    lines += AppendToCopy(log, end, copy, record).line_ends;
    journal.Write(record);
  };
  if (const int error = log.WriteWholeOf(copy, written, keep_board_lines); error != 0) {
    return error;
  }
  progress.Advance(lines);
  // The log is on the disk before its copy goes, and the copy gone before
  // its record.
  if (const int error = log.Sync(); error != 0) return error;
  if (const int error = log.Close(); error != 0) return error;
  record.step = RolloverStep::kWrittenBack;
  journal.Write(record);
  std::ignore = copy.Close();
  EndRunOn(RemoveEntry(files.copy));
  journal.Done(record);
  screen.SetBreakCheck(break_check);
  screen.CheckBreak();
  return 0;
}

}  // namespace tavrimex
