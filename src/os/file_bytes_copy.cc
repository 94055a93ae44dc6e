#include "os/file_bytes_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "os/page_buffer.h"

namespace tavrimex {
namespace {

// A step is handed to the disk once written: large enough for few calls,
// small enough that the disk starts early.
constexpr std::size_t kStep = 2 * 1024 * 1024;
// Where the kernel cannot copy, the bytes go through a buffer of this size.
constexpr std::size_t kBufferSize = 1024 * 1024;

// The errors by which copy_file_range says that it cannot copy these files,
// not that the copy failed: read and write can.
bool CannotCopyInKernel(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

// A step written: the out file's part is handed to the disk (this only
// starts the write-out; nothing is lost where it is not known), and the in
// file's part dropped from the cache when it is not wanted.
struct Sides {
  InPages in_pages;
  EarlySync* early;
  const std::function<void(off_t)>& after_step;
};

void StepDone(int in_fd, off_t in_at, int out_fd, off_t out_at, off_t size, const Sides& sides) {
  if (size <= 0) return;
  ::sync_file_range(out_fd, out_at, size, SYNC_FILE_RANGE_WRITE);
  if (sides.early) sides.early->Written(out_fd, out_at + size);
  const InPages in_pages = sides.in_pages;
  if (in_pages == InPages::kDrop) ::posix_fadvise(in_fd, in_at, size, POSIX_FADV_DONTNEED);
  if (sides.after_step) sides.after_step(out_at + size);
}

bool CutBack(int fd, off_t size) { return ::ftruncate(fd, size) == 0; }

// Writes `size` bytes whole at `offset`; gives 0 or the errno.
int WriteWhole(int fd, const char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return n == 0 ? ENOSPC : errno;
    }
  }
  return 0;
}

// The rest by read and write, up to the end of the in file.
void CopyThroughBuffer(int in_fd, off_t in_offset, int out_fd, off_t out_offset, const Sides& sides,
                       BytesCopied& result) {
  // Not filled beforehand: after the kernel's copy only the read that
  // finds the end comes here, and touches none of it.
  PageBuffer buffer(kBufferSize);
  for (;;) {
    const ssize_t got = ::pread(in_fd, buffer.data(), kBufferSize, in_offset + result.copied);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.error = errno;
      result.failed_reading = true;
      return;
    }
    if (got == 0) return;
    const off_t at = out_offset + result.copied;
    if (const int error = WriteWhole(out_fd, buffer.data(), static_cast<std::size_t>(got), at);
        error != 0) {
      result.error = error;
      return;
    }
    StepDone(in_fd, in_offset + result.copied, out_fd, at, got, sides);
    result.copied += got;
  }
}

}  // namespace

BytesCopied CopyFileBytes(int in_fd, off_t in_offset, int out_fd, off_t out_offset,
                          InPages in_pages, EarlySync* early, CopyRangeCall copy_range,
                          const std::function<void(off_t out_end)>& after_step) {
  const Sides sides{in_pages, early, after_step};
  BytesCopied result;
  for (;;) {
    off_t in_at = in_offset + result.copied;
    off_t out_at = out_offset + result.copied;
    const ssize_t n = copy_range(in_fd, &in_at, out_fd, &out_at, kStep, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && !CannotCopyInKernel(errno)) {
      result.error = errno;
      break;
    }
    // The kernel's end of the data is checked by a read: a file system may
    // stop short of it.
    if (n <= 0) {
      CopyThroughBuffer(in_fd, in_offset, out_fd, out_offset, sides, result);
      break;
    }
    StepDone(in_fd, in_offset + result.copied, out_fd, out_offset + result.copied, n, sides);
    result.copied += n;
  }
  // A failed step may have written part of itself: the out file is cut back
  // (what is reported is the step's failure, whatever the cut gives).
  if (result.error != 0) CutBack(out_fd, out_offset + result.copied);
  return result;
}

}  // namespace tavrimex
