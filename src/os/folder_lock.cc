#include "os/folder_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "os/dos_error.h"
#include "os/error_detail.h"

namespace tavrimex {
namespace {

// A relative wait: the clock may be frozen for the tests, the wait still
// ends.
constexpr int kRetryMilliseconds = 50;
// Looking for the holder reads every process's open files: once when the
// wait begins, then now and then.
constexpr auto kHolderLookEvery = std::chrono::seconds(5);

#ifdef F_OFD_SETLK
constexpr int kTryLock = F_OFD_SETLK;
constexpr int kAskLock = F_OFD_GETLK;
#else
constexpr int kTryLock = F_SETLK;
constexpr int kAskLock = F_GETLK;
#endif

struct flock WholeFile(short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far the file grows
  return whole;
}

// Not a blocking lock: a break must still be noticed while the run waits for
// its turn. Gives 0, EAGAIN while another holder has it, or errno.
int TryLock(int fd) {
  for (;;) {
    struct flock whole = WholeFile(F_WRLCK);
    if (::fcntl(fd, kTryLock, &whole) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EACCES ? EAGAIN : errno;
  }
}

// Whether a line of /proc/PID/fdinfo/FD tells of a write lock on the file
// whose device and inode `key` spells as the kernel does ("fe:00:1234 ").
bool TellsOfLock(const std::string& line, const std::string& key) {
  return line.starts_with("lock:") && line.find("WRITE") != std::string::npos &&
         line.find(key) != std::string::npos;
}

// The process whose open file holds the lock on `fd`'s file. A POSIX record
// lock names its process; an OFD lock does not (its l_pid is -1), and on
// Linux the holder is then found among the open files of the processes this
// one may look at. 0 when none is found.
int LockHolder(int fd) {
  struct flock asked = WholeFile(F_WRLCK);
  if (::fcntl(fd, kAskLock, &asked) == 0 && asked.l_type != F_UNLCK && asked.l_pid > 0) {
    return asked.l_pid;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  char key[64];
  std::snprintf(key, sizeof key, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  int holder = 0;
  while (const dirent* process = ::readdir(proc)) {
    const int pid = std::atoi(process->d_name);
    if (pid <= 0 || pid == ::getpid()) continue;
    const std::string fdinfo = "/proc/" + std::string(process->d_name) + "/fdinfo";
    DIR* files = ::opendir(fdinfo.c_str());
    if (files == nullptr) continue;
    while (const dirent* file = ::readdir(files)) {
      if (file->d_name[0] == '.') continue;
      std::ifstream info(fdinfo + "/" + file->d_name);
      for (std::string line; holder == 0 && std::getline(info, line);) {
        if (TellsOfLock(line, key)) holder = pid;
      }
      if (holder != 0) break;
    }
    ::closedir(files);
    if (holder != 0) break;
  }
  ::closedir(proc);
  return holder;
}

}  // namespace

int FolderLock::Acquire(const std::string& host_lock_file, std::chrono::milliseconds limit,
                        const std::function<void(const Waiting&)>& while_waiting) {
  Release();
  // Opened for writing, as a write lock needs; a FIFO planted under the name
  // must not hang the open.
  UniqueFd fd(
      ::open(host_lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!fd.valid()) return DosErrorFromErrno(errno, host_lock_file);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return DosErrorFromErrno(errno, host_lock_file);
  if (!S_ISREG(st.st_mode)) {
    NoteFailure(dos::kAccessDenied, host_lock_file + ": not a regular file");
    return dos::kAccessDenied;
  }
  // The journal is written into it: another name of the same file, made by
  // whoever may write the folder, would have it written elsewhere.
  if (st.st_nlink != 1) {
    NoteFailure(dos::kAccessDenied, host_lock_file + ": has " + std::to_string(st.st_nlink) +
                                        " links, where the folder's lock file must have one");
    return dos::kAccessDenied;
  }
  const auto start = std::chrono::steady_clock::now();
  auto next_look = start;
  Waiting waiting;
  for (;;) {
    const int error = TryLock(fd.get());
    if (error == 0) break;
    if (error != EAGAIN) return DosErrorFromErrno(error, host_lock_file);
    const auto now = std::chrono::steady_clock::now();
    waiting.waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
    if (waiting.waited >= limit) return kTimedOut;
    if (now >= next_look) {
      waiting.holder = LockHolder(fd.get());
      next_look = now + kHolderLookEvery;
    }
    if (while_waiting) while_waiting(waiting);
    ::poll(nullptr, 0, kRetryMilliseconds);
  }
  fd_ = std::move(fd);
  path_ = host_lock_file;
  return 0;
}

// Closing the description lets the lock go.
void FolderLock::Release() { fd_.reset(); }

int FolderLock::ReadContent(std::string& content) const {
  content.clear();
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd_.get(), buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno, path_);
    if (n == 0) return 0;
    content.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

int FolderLock::WriteAt(std::string_view text, long offset) const {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n =
        ::pwrite(fd_.get(), text.data() + done, text.size() - done, offset + off_t(done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return n == 0 ? dos::kDiskFull : DosErrorFromErrno(errno, path_);
    }
  }
  return 0;
}

int FolderLock::AppendContent(std::string_view text) {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return DosErrorFromErrno(errno, path_);
  if (const int error = WriteAt(text, st.st_size); error != 0) {
    // A record that did not go in whole does not stay as part of one.
    if (::ftruncate(fd_.get(), st.st_size) == 0) ::fsync(fd_.get());
    return error;
  }
  if (::fsync(fd_.get()) != 0) return DosErrorFromErrno(errno, path_);
  return 0;
}

int FolderLock::ClearContent() {
  if (::ftruncate(fd_.get(), 0) != 0 || ::fsync(fd_.get()) != 0) {
    return DosErrorFromErrno(errno, path_);
  }
  return 0;
}

int FolderLock::WriteContentFront(std::string_view text) {
  if (const int error = WriteAt(text, 0); error != 0) return error;
  if (::fsync(fd_.get()) != 0 || ::ftruncate(fd_.get(), off_t(text.size())) != 0 ||
      ::fsync(fd_.get()) != 0) {
    return DosErrorFromErrno(errno, path_);
  }
  return 0;
}

int ReadLockFileContent(const std::string& host_lock_file, std::string& content) {
  content.clear();
  const int fd = ::open(host_lock_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? 0 : DosErrorFromErrno(errno, host_lock_file);
  }
  const UniqueFd owned(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return DosErrorFromErrno(errno, host_lock_file);
  // What is not a plain file holds no journal; taking the lock refuses it.
  if (!S_ISREG(st.st_mode)) return 0;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno, host_lock_file);
    if (n == 0) return 0;
    content.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

int LockFileSize(const std::string& host_lock_file, std::int64_t& size) {
  size = 0;
  struct stat st;
  if (::lstat(host_lock_file.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? 0 : DosErrorFromErrno(errno, host_lock_file);
  }
  // What is not a plain file holds no journal; taking the lock refuses it.
  if (S_ISREG(st.st_mode)) size = st.st_size;
  return 0;
}

}  // namespace tavrimex
