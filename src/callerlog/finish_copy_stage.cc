#include "callerlog/finish_copy_stage.h"

#include "callerlog/copy_stage.h"
#include "callerlog/journal.h"
#include "callerlog/log_copy.h"
#include "callerlog/log_folder.h"
#include "os/byte_file.h"
#include "os/dos_error.h"
#include "os/file_identity.h"
#include "os/file_system_sync.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

using Outcome = Recovery::Outcome;

// Whether `file` begins with the `length` bytes whose CRC-32C is `crc`.
bool BeginsWith(const ByteFile& file, std::int64_t length, std::uint32_t crc) {
  std::uint32_t found = 0;
  bool whole = false;
  EndRunOn(file.Checksum(0, length, found, whole));
  return whole && found == crc;
}

// The log still begins as it did when the record was written: it was not
// emptied. A record of an empty log cannot tell (nothing to begin with).
bool NotYetEmptied(const ByteFile& log, const RolloverRecord& record) {
  std::int64_t size = 0;
  EndRunOn(log.Size(size));
  return record.head_length > 0 && size >= record.log_size &&
         BeginsWith(log, record.head_length, record.head_crc);
}

// The record's copy, as CALLER.$$$ or still under its temporary name (cut
// off before it was named): a plain file beginning with the bytes the record
// gives. A copy cut off while the board's lines were added is cut back to
// them (unsynced: a copy found longer again is cut back again); one under
// the temporary name is named. False when there is none.
bool TakeRecordsCopy(const RolloverFiles& files, const RolloverRecord& record) {
  for (const std::string* name : {&files.copy, &files.temp_copy}) {
    if (!IsPlainFileEntry(*name)) continue;
    ByteFile copy;
    EndRunOn(copy.Open(*name, ByteFile::Access::kReadWrite, ByteFile::Links::kRefuse));
    std::int64_t size = 0;
    EndRunOn(copy.Size(size));
    if (size < record.copy_size) continue;
    // Another name of the file would have it written through that name.
    EntryFacts facts;
    EndRunOn(copy.Facts(facts));
    if (facts.links != 1) continue;
    if (!BeginsWith(copy, record.copy_size, record.copy_crc)) continue;
    if (size > record.copy_size) EndRunOn(copy.Truncate(record.copy_size));
    if (name == &files.temp_copy) {
      EndRunOn(RenameEntry(files.temp_copy, files.copy));
      EndRunOn(SyncFolder(files.folder));
    }
    return true;
  }
  return false;
}

// Once the log was emptied it holds a start of the copy and then what the
// board logged since: the record is restated in the terms of a copy just
// made of the log as it is now. The finishing's first record carries it to
// the journal; cut off before that, the next run restates it again alike.
void RestateForEmptiedLog(const RolloverFiles& files, const ByteFile& log, RolloverRecord& record) {
  ByteFile copy;
  EndRunOn(copy.Open(files.copy, ByteFile::Access::kRead, ByteFile::Links::kRefuse));
  std::int64_t size = 0, shared = 0;
  EndRunOn(log.Size(size));
  EndRunOn(SharedStart(log, copy, record.copy_size, shared));
  // Where the two part inside a line, the line is taken again whole.
  std::int64_t since = size;
  if (shared < size) EndRunOn(LineStartAt(copy, shared, since));
  record.step = RolloverStep::kPublished;
  record.log_size = since;
  EndRunOn(HeadLength(copy, since, record.head_length));
  bool whole = false;
  EndRunOn(log.Checksum(0, record.head_length, record.head_crc, whole));
}

// The copy is gone and the log was never emptied: the roll-over goes back
// to making its copy, which the log's own next run does again. A record of
// the earlier form names no archive to go back to: it goes.
void StepBackBeforeCopy(Journal& journal, RolloverRecord record) {
  if (record.archive.empty()) return journal.Done(record);
  record.step = RolloverStep::kCountFileDeleted;
  record.head_length = record.copy_size = 0;
  record.head_crc = record.copy_crc = 0;
  journal.Write(record);
}

// Why the entry `found` of the record's log is not the file the record
// names; empty when it is.
std::string LogDiffers(const RolloverFiles& files, const RolloverRecord& record,
                       const std::optional<EntryFacts>& found) {
  if (!found) return files.log + " is gone";
  if (found->kind != EntryFacts::Kind::kRegular) {
    return files.log + " is " + std::string(KindName(found->kind));
  }
  if (found->links != 1) {
    return files.log + " has " + std::to_string(found->links) + " links";
  }
  if (found->inode != record.log_identity.inode) {
    return files.log + " is not the file its record names (inode " + std::to_string(found->inode) +
           ", recorded " + std::to_string(record.log_identity.inode) + ")";
  }
  return {};
}

}  // namespace

Recovery FinishCopyStage(const std::string& host_folder, Journal& journal, Screen& screen) {
  const RolloverRecord* open = journal.state().OpenCopyStage();
  if (open == nullptr) return {};
  RolloverRecord record = *open;
  const RolloverFiles files = RolloverFiles::InFolder(host_folder, record.log);
  Recovery result{Outcome::kFinished, files.log};

  // The log is found in the journal's folder by its name and bound by its
  // inode (device numbers differ between the machines that share a
  // folder): whoever may write the folder may have planted the record, a
  // link or another file under the name. A log that is gone is not made
  // again.
  ByteFile log;
  EntryFacts opened;
  result.detail = LogDiffers(files, record, EntryOf(files.log));
  if (result.detail.empty()) {
    if (log.Open(files.log, ByteFile::Access::kRead, ByteFile::Links::kRefuse) != 0 ||
        log.Facts(opened) != 0) {
      result.detail = record.log + " cannot be opened";
    } else {
      result.detail = LogDiffers(files, record, opened);
    }
  }
  if (!result.detail.empty()) {
    result.outcome = Outcome::kCannotFinish;
    return result;
  }
  // Written back: the log is whole, and only the copy was left to erase.
  if (record.step == RolloverStep::kWrittenBack &&
      BeginsWith(log, record.copy_size, record.copy_crc)) {
    result.outcome = Outcome::kAlreadyWhole;
    EndRunOn(log.Close());
    const int removed = RemoveEntry(files.copy);
    if (removed != dos::kFileNotFound) EndRunOn(removed);
    journal.Done(record);
    return result;
  }
  if (!TakeRecordsCopy(files, record)) {
    if (BeginsWith(log, record.copy_size, record.copy_crc)) {
      result.outcome = Outcome::kAlreadyWhole;
      journal.Done(record);
    } else if (NotYetEmptied(log, record)) {
      result.outcome = Outcome::kLeftAsItWas;
      StepBackBeforeCopy(journal, record);
    } else {
      result.outcome = Outcome::kCannotFinish;
    }
    return result;
  }
  if (!NotYetEmptied(log, record)) RestateForEmptiedLog(files, log, record);
  EndRunOn(log.Close());
  Progress silent = Progress::Silent();
  EndRunOn(CompleteRewrite(files, journal, record, screen, silent, 0, &result.lines_since));
  return result;
}

}  // namespace tavrimex
