#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "calendar/stamps.h"
#include "os/file_identity.h"

namespace tavrimex {

// A month of a year: the month a log was last rolled over in, or the month
// a roll-over is made for.
struct YearMonth {
  int year = 0;
  int month = 0;
  friend auto operator<=>(const YearMonth&, const YearMonth&) = default;
};
inline YearMonth MonthOf(const RunDate& date) { return {date.year, date.month}; }

// The steps of one log's roll-over, in order. Each is written to the
// folder's journal before the work it names begins, and a run that finds a
// record at a step resumes from there, on any day:
//
//   kArchiving        the record is open: the archiver has not yet ended
//                     with 0. Resumed by running the archiver again into the
//                     record's archive (an archive that is a start of the
//                     log is replaced by the longer one).
//   kArchived         the archive is on the disk; the log's size then and the
//                     count file's identity are recorded. Resumed by
//                     deleting the count file, only the file so recorded.
//   kCountFileDeleted the count file is gone (or there was none). Resumed by
//                     making the copy: the lines from the first line dated
//                     on or after the roll-over's keep-from day, or a fresh
//                     log.
//   kCopied           the copy is whole and durable under CALLER.$$~, its
//                     size and checksum recorded; it is about to be named.
//   kPublished        CALLER.$$$ holds the whole new log, the name durable.
//   kEmptying         the log is being emptied and written from CALLER.$$$.
//   kWrittenBack      the log is whole and durable; the copy is next erased.
//
// The steps before kCopied are the log's own: only a run for that log
// resumes them, so each node's failures stay its own. From kCopied on the
// record owns the folder's one CALLER.$$$: whichever run of the folder comes
// first finishes it. Done, the record goes and the log's month of its last
// roll-over is kept in its place.
enum class RolloverStep {
  kArchiving,
  kArchived,
  kCountFileDeleted,
  kCopied,
  kPublished,
  kEmptying,
  kWrittenBack,
};

// Whether a record at `step` owns the folder's CALLER.$$$.
inline bool IsCopyStage(RolloverStep step) { return step >= RolloverStep::kCopied; }

// One log's roll-over as the journal records it.
struct RolloverRecord {
  RolloverStep step = RolloverStep::kArchiving;
  std::string log;      // the log's name in the folder: one name, no folder
  RunDate date;         // the run that opened the roll-over
  RunTime time;         // when it opened it
  YearMonth month;      // the month it rolls the log in: its lines from the
                        // 1st of that month on are kept
  std::string archive;  // the archive's base name, "0295C001"
  // Only shown to a run that waits for the folder, never signalled.
  int run_process = 0;
  int archiver_process = 0;
  RunTime written;   // when the record was last written
  std::string note;  // where a stopped run stopped, for the sysop

  FileIdentity log_identity;  // the log's device and inode
  // Before kCopied: the log's size when the archiver had ended; from kCopied
  // on: the log's bytes that the copy stands for (the new log is the copy
  // followed by the log's bytes from there on).
  std::int64_t log_size = 0;
  // The count file's inode, size and change time before its deletion; none
  // when there was no count file to delete. A count file the board writes
  // anew after the deletion differs, and is never deleted for this
  // roll-over.
  std::optional<FileStamp> count_file;

  // From kCopied on. The log's first `head_length` bytes and their CRC-32C:
  // a log that still begins with them was not yet emptied.
  std::int64_t head_length = 0;
  std::uint32_t head_crc = 0;
  std::int64_t copy_size = 0;
  std::uint32_t copy_crc = 0;  // of the copy's first `copy_size` bytes

  friend bool operator==(const RolloverRecord&, const RolloverRecord&) = default;
};

// The first day whose lines a roll-over keeps.
inline RunDate KeepFrom(const RolloverRecord& record) {
  return {record.month.year, record.month.month, 1};
}

}  // namespace tavrimex
