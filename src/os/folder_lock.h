#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "os/unique_fd.h"

namespace tavrimex {

// The lock by which runs on the logs of one folder take turns: a write lock
// on the whole of a lock file in that folder, which is created when missing
// and never erased, so every run meets the same lock whatever other files
// come and go. The lock belongs to the open file description (an OFD record
// lock where the system has them, else a POSIX record lock): two holders in
// one process exclude each other too, and a network file system's lock
// manager makes runs on other machines take their turn as well, where a lock
// on the folder itself would be refused or stay on one machine. The lock goes
// with the object, and with the process.
//
// The lock file's content is the folder's roll-over journal, which only
// the holder reads and writes (callerlog/journal.h); an empty file is an
// empty journal.
class FolderLock {
 public:
  // What a run that waits is told, about every 50 ms.
  struct Waiting {
    std::chrono::milliseconds waited{0};
    int holder = 0;  // the process that holds the lock, where the system tells it; else 0
  };
  // Acquire's answer when the limit passed with the lock still held.
  static constexpr int kTimedOut = -1;

  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { Release(); }

  // Waits until the lock on `host_lock_file` is this object's, at most
  // `limit` (measured on the monotonic clock, which a pinned date leaves
  // running). While another holder keeps it, `while_waiting` is called
  // between tries; it may end the run. Gives 0, kTimedOut, or the DOS
  // number of a failure to open or lock the file. A lock file that is a
  // link or not a regular file is refused.
  int Acquire(const std::string& host_lock_file, std::chrono::milliseconds limit,
              const std::function<void(const Waiting&)>& while_waiting);
  void Release();
  bool held() const { return fd_.valid(); }
  // The lock file's descriptor, -1 when the lock is not held: a child that
  // keeps it open keeps the lock held while it lives.
  int fd() const { return fd_.valid() ? fd_.get() : -1; }

  // The journal, for the holder: the whole content; `text` appended at the
  // end and made durable; the content emptied and made durable. 0 or a DOS
  // number.
  [[nodiscard]] int ReadContent(std::string& content) const;
  [[nodiscard]] int AppendContent(std::string_view text);
  [[nodiscard]] int ClearContent();
  // `text` over the content's start, made durable, then the rest cut off
  // and that made durable: the file is never replaced, as the lock lives on
  // its inode.
  [[nodiscard]] int WriteContentFront(std::string_view text);

 private:
  // `text` written whole at `offset`; 0 or the DOS number.
  [[nodiscard]] int WriteAt(std::string_view text, long offset) const;

  UniqueFd fd_;
  std::string path_;
};

// The size of the lock file's content, looked at without taking the lock or
// creating the file: 0 when there is none. Gives 0, or the DOS number of a
// lock file that is there but cannot be asked.
[[nodiscard]] int LockFileSize(const std::string& host_lock_file, std::int64_t& size);

// The lock file's content, read without taking the lock or creating the
// file (links not followed): empty when there is none. Gives 0 or a DOS
// number.
[[nodiscard]] int ReadLockFileContent(const std::string& host_lock_file, std::string& content);

}  // namespace tavrimex
