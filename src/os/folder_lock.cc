#include "os/folder_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/dos_error.h"

namespace tavrimex {
namespace {

// A relative wait: the clock may be frozen for the tests, the wait still
// ends.
constexpr int kRetryMilliseconds = 50;

#ifdef F_OFD_SETLK
constexpr int kTryLock = F_OFD_SETLK;
#else
constexpr int kTryLock = F_SETLK;
#endif

// Not a blocking lock: a break must still be noticed while the run waits for
// its turn. Gives 0, EAGAIN while another holder has it, or errno.
int TryLock(int fd) {
  for (;;) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // to the end, however far the file grows
    if (::fcntl(fd, kTryLock, &whole) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EACCES ? EAGAIN : errno;
  }
}

}  // namespace

int FolderLock::Acquire(const std::string& host_lock_file,
                        const std::function<void()>& while_waiting) {
  Release();
  // Opened for writing, as a write lock needs; a FIFO planted under the name
  // must not hang the open.
  UniqueFd fd(
      ::open(host_lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!fd.valid()) return DosErrorFromErrno(errno, host_lock_file);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return DosErrorFromErrno(errno, host_lock_file);
  if (!S_ISREG(st.st_mode)) return dos::kAccessDenied;
  for (;;) {
    const int error = TryLock(fd.get());
    if (error == 0) break;
    if (error != EAGAIN) return DosErrorFromErrno(error, host_lock_file);
    if (while_waiting) while_waiting();
    ::poll(nullptr, 0, kRetryMilliseconds);
  }
  fd_ = std::move(fd);
  return 0;
}

// Closing the description lets the lock go.
void FolderLock::Release() { fd_.reset(); }

}  // namespace tavrimex
