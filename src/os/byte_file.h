#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "os/crc32c.h"
#include "os/early_sync.h"
#include "os/file_identity.h"
#include "os/unique_fd.h"

namespace tavrimex {

// A file handled as bytes, with no line rules: the caller log and its copy
// while a roll-over publishes the copy, writes the log back and finishes a
// rewrite that was cut off. Opened by host path, never created, never
// emptied by the open. Every operation gives 0 or the DOS number of its
// failure; a failed read or write names this file.
class ByteFile {
 public:
  enum class Access { kRead, kWrite, kReadWrite };
  // Whether the open may go through a symbolic link that the name itself is.
  enum class Links { kFollow, kRefuse };

  ByteFile() = default;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  // A folder is refused (5), as a FIFO planted under the name cannot hang
  // the open.
  [[nodiscard]] int Open(const std::string& host_path, Access access, Links links = Links::kFollow);
  [[nodiscard]] int Close();
  bool is_open() const { return fd_.valid(); }
  const std::string& path() const { return path_; }

  [[nodiscard]] int Size(std::int64_t& size) const;
  [[nodiscard]] int Identity(FileIdentity& identity) const;
  // What the open file is: its kind, its links, its inode.
  [[nodiscard]] int Facts(EntryFacts& facts) const;
  // Reads up to `size` bytes at `offset` into `data`; `got` is short only at
  // the end of the file.
  [[nodiscard]] int ReadAt(std::int64_t offset, char* data, std::size_t size,
                           std::size_t& got) const;
  // The CRC-32C of the `length` bytes from `offset`; `whole` is false when the
  // file ends before them (`crc` is then of what there was).
  [[nodiscard]] int Checksum(std::int64_t offset, std::int64_t length, std::uint32_t& crc,
                             bool& whole) const;
  [[nodiscard]] int Truncate(std::int64_t size);
  // Makes the file durable, after any early sync under way.
  [[nodiscard]] int Sync();

  // What AppendFrom appended.
  struct Appended {
    std::int64_t bytes = 0;
    std::uint64_t line_ends = 0;  // its CRs and its LFs alone: the lines' ends
  };
  // Appends the bytes of `from` from `offset` to its end at the end of this
  // file, through a buffer, adding them to `crc`. A failure leaves nothing
  // of the append behind (the file is cut back); a failed read names `from`.
  [[nodiscard]] int AppendFrom(const ByteFile& from, std::int64_t offset, Crc32c& crc,
                               Appended& appended);
  // Writes the whole of `from` into this file from its start, byte for
  // byte, in the kernel where it can (os/file_bytes_copy.h); `from`'s pages
  // are dropped as they go, for a file that goes once copied. A large file
  // is synced in steps as it is written (os/early_sync.h). A failure leaves
  // nothing of the failed step; a failed read names `from`. `after_step`,
  // when given, is called after each step of a few megabytes with where the
  // bytes written so far end; `from` may grow meanwhile, and is written to
  // its end as it is then.
  [[nodiscard]] int WriteWholeOf(const ByteFile& from, std::int64_t& written,
                                 const std::function<void(std::int64_t)>& after_step = {});

 private:
  UniqueFd fd_;
  std::string path_;
  EarlySync early_sync_;  // declared last: it stops before the descriptor closes
};

// How far the bytes of `a` and `b` are the same from their starts: the
// length of their longest shared start, at most `limit`.
[[nodiscard]] int SharedStart(const ByteFile& a, const ByteFile& b, std::int64_t limit,
                              std::int64_t& length);

// Where the line that holds the byte at `offset` begins in `file`: just
// after the last LF before `offset`, else 0.
[[nodiscard]] int LineStartAt(const ByteFile& file, std::int64_t offset, std::int64_t& start);

// Opens `host_path` with `flags` into `fd`, as every file of the run is
// opened: a FIFO with nobody at its other end does not hang the open (it is
// made without blocking, which is taken off once open), a folder is
// refused (5), and a file created afresh (O_EXCL) gets exactly the bits
// `permissions`, whatever the mask takes. 0 or the DOS number.
[[nodiscard]] int OpenHostFile(const std::string& host_path, int flags, unsigned permissions,
                               UniqueFd& fd);

// Renames, removes and creates entries by host path; 0 or the DOS number.
[[nodiscard]] int RenameEntry(const std::string& from, const std::string& to);
[[nodiscard]] int RemoveEntry(const std::string& host_path);
// Creates a new empty file under the name, exclusively and not through a
// link, and removes it again: whether the folder takes a new file there.
[[nodiscard]] int CheckCreatable(const std::string& host_path);

}  // namespace tavrimex
