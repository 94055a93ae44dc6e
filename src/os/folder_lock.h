#pragma once

#include <functional>
#include <string>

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
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { Release(); }

  // Waits until the lock on `host_lock_file` is this object's. While another
  // holder keeps it, `while_waiting` is called between tries, about every
  // 50 ms; it may end the run. Gives 0, or the DOS number of a failure to
  // open or lock the file. A lock file that is a link or not a regular file
  // is refused.
  int Acquire(const std::string& host_lock_file, const std::function<void()>& while_waiting);
  void Release();
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

}  // namespace tavrimex
