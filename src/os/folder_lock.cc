#include "os/folder_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "os/dos_error.h"

namespace tavrimex {
namespace {

// A relative wait: the clock may be frozen for the tests, the wait still
// ends.
constexpr int kRetryMilliseconds = 50;

}  // namespace

int FolderLock::Acquire(const std::string& host_folder,
                        const std::function<void()>& while_waiting) {
  Release();
  UniqueFd fd(::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return DosErrorFromErrno(errno, host_folder);
  // Not a blocking flock: a break must still be noticed while the run
  // waits for its turn.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return DosErrorFromErrno(errno, host_folder);
    if (while_waiting) while_waiting();
    ::poll(nullptr, 0, kRetryMilliseconds);
  }
  fd_ = std::move(fd);
  return 0;
}

int FolderLock::SyncFolder() {
  if (!fd_.valid() || ::fsync(fd_.get()) == 0 || errno == EINVAL) return 0;
  return DosErrorFromErrno(errno);
}

void FolderLock::Release() {
  if (!fd_.valid()) return;
  ::flock(fd_.get(), LOCK_UN);
  fd_.Reset();
}

}  // namespace tavrimex
