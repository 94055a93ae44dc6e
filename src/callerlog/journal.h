#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/file_identity.h"

namespace tavrimex {

class FolderLock;

// How far a rewrite had come when its record was written.
enum class RewriteStage {
  kCopied,    // CALLER.$$$ holds the whole new log; the log is as the board keeps it
  kEmptying,  // the log is being emptied and written again from CALLER.$$$
};

// One record of a folder's roll-over journal: the rewrite of one caller log
// through CALLER.$$$, as its run left it. Whatever the stage, the new log is
// the copy followed by the log's bytes from `log_size` on, which the board
// logged after the copy was made. The journal is the only authority on
// whose copy CALLER.$$$ is: one CALLER.$$$ serves every log of the folder,
// and its content cannot say whose it is.
struct JournalRecord {
  RewriteStage stage = RewriteStage::kCopied;
  std::string log;            // the caller log's host path when the record was written
  FileIdentity log_identity;  // its device and inode then, for the sysop's reading
  std::int64_t log_size = 0;  // the log's bytes that the copy stands for
  // The log's first `head_length` bytes and their CRC-32C: a log that still
  // begins with them was not yet emptied.
  std::int64_t head_length = 0;
  std::uint32_t head_crc = 0;
  std::int64_t copy_size = 0;
  std::uint32_t copy_crc = 0;  // of its first `copy_size` bytes

  friend bool operator==(const JournalRecord&, const JournalRecord&) = default;
};

// The record as the lines a sysop reads in TAVRIMEX.LCK, ending with a
// check line: the CRC-32C of the lines before it.
std::string FormatRecord(const JournalRecord& record);

// The last whole record of a journal's content. A record is appended after
// the one before it, so a record cut off by a power loss leaves the one
// before it to speak; nothing when no record is whole.
std::optional<JournalRecord> LastRecord(std::string_view content);

// The journal in the folder's lock file, for the run that holds the lock.
// Writing and clearing are durable before they return; failures end the run
// with their DOS numbers.
class Journal {
 public:
  explicit Journal(FolderLock& lock) : lock_(lock) {}

  // The record that speaks, if any; `content_left` tells whether the file
  // held anything at all (a cut-off record with none before it).
  std::optional<JournalRecord> Read(bool* content_left = nullptr);
  void Write(const JournalRecord& record);
  void Clear();

 private:
  FolderLock& lock_;
};

}  // namespace tavrimex
