#pragma once

#include <functional>
#include <string>

#include "os/unique_fd.h"

namespace tavrimex {

// An exclusive lock on a folder, held through the open folder itself: the
// folder is never erased, so every run in it meets the same lock, whatever
// files come and go inside. Runs that share a folder take turns with it.
// The lock goes with the object, and with the process.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { Release(); }

  // Waits until the lock on `host_folder` is this object's. While another
  // holder keeps it, `while_waiting` is called between tries, about every
  // 50 ms; it may end the run. Gives 0, or the DOS number of a failure to
  // open or lock the folder.
  int Acquire(const std::string& host_folder, const std::function<void()>& while_waiting);
  void Release();
  // Makes the folder's entries durable (fsync of the folder), so that a
  // file just created in it is found again after a power loss. Gives 0 or
  // a DOS number.
  int SyncFolder();
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

}  // namespace tavrimex
