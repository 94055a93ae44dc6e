#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callerlog/rollover_record.h"

namespace tavrimex {

class FolderLock;
class Platform;

// What a folder's roll-over journal holds: for each log, the month of its
// last finished roll-over, and the roll-overs not yet done, at most one a
// log and at most one of them at a step of the copy stage.
struct JournalState {
  std::uint64_t sequence = 0;  // of the snapshot it was read from
  std::map<std::string, YearMonth> rolled;
  std::vector<RolloverRecord> open;

  // The open record of `log`, if any.
  const RolloverRecord* OpenOf(std::string_view log) const;
  // The open record that owns CALLER.$$$, if any.
  const RolloverRecord* OpenCopyStage() const;
  // The month of the last finished roll-over of `log`, if one is kept.
  std::optional<YearMonth> RolledIn(std::string_view log) const;
  friend bool operator==(const JournalState&, const JournalState&) = default;
};

// Whether `name` can stand for a log of the folder: one name, no folder, no
// line end, not "." or "..", at most 255 bytes.
bool IsLogName(std::string_view name);

// The state as the lines a sysop reads in TAVRIMEX.LCK, a snapshot under
// the sequence number `sequence`, ending with a check line: the CRC-32C of
// the lines before it. `written` is when it is written.
std::string FormatJournal(const JournalState& state, std::uint64_t sequence, const RunDate& date,
                          const RunTime& written);

// What a journal's content says: the whole snapshot with the highest
// sequence number (a snapshot cut off by a power loss leaves the one before
// it to speak). A content written by the earlier form of the journal, one
// record of a rewrite through CALLER.$$$, is read as an open record at its
// copy stage, with no month. `last_start` gets where the speaking snapshot
// begins (the content's size when none does).
JournalState ParseJournal(std::string_view content, std::int64_t* last_start = nullptr);

// The journal of a folder, for the run that holds its lock: read once,
// then every change written as a new snapshot, durable before it returns.
// Failures end the run with their DOS numbers. The lock lives on the
// file's inode, so the file is never replaced: once it has grown, a
// snapshot is written over its start (where no snapshot that could still
// speak lies) and the rest cut off.
class Journal {
 public:
  Journal(FolderLock& lock, Platform& platform) : lock_(lock), platform_(platform) {}

  const JournalState& Load();
  const JournalState& state() const { return state_; }

  // `record` becomes its log's open record.
  void Write(const RolloverRecord& record);
  // The roll-over of `record.log` is done: its record goes, and its month
  // is kept as the log's last.
  void Done(const RolloverRecord& record);

 private:
  void Save();

  FolderLock& lock_;
  Platform& platform_;
  JournalState state_;
  std::int64_t size_ = 0;        // of the file's content
  std::int64_t last_start_ = 0;  // where the speaking snapshot begins
};

// The journal of the folder whose lock file is `host_lock_file`, read
// without taking the lock: what an ordinary day looks at before it decides
// whether it has anything to do. Empty when the file is missing or cannot
// be read (the roll-over's own turn then meets the failure).
JournalState LookAtJournal(const std::string& host_lock_file);

// "archiving", "copied", ...: how a step is named in the journal and on the
// screen.
std::string_view StepName(RolloverStep step);

}  // namespace tavrimex
