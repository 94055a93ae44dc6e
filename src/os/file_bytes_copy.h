#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

#include "os/early_sync.h"

namespace tavrimex {

// copy_file_range(2), or a stand-in for it in a test.
using CopyRangeCall = ssize_t (*)(int in_fd, off_t* in_offset, int out_fd, off_t* out_offset,
                                  std::size_t size, unsigned flags);

// What CopyFileBytes did: `copied` bytes written at the out file's offset
// in whole steps, and the errno of the step that failed (0: none), which
// was a read of the in file or else a write of the out file.
struct BytesCopied {
  off_t copied = 0;
  int error = 0;
  bool failed_reading = false;
};

// What becomes of the in file's cached pages once copied: kept, or dropped
// (a file that goes once copied, so that its erasure has less left to do;
// they are dropped while the disk writes the out file).
enum class InPages { kKeep, kDrop };

// Copies the bytes of `in_fd` from `in_offset` to its end onto `out_fd` at
// `out_offset`, byte for byte, in steps of a few megabytes; each step is
// handed to the disk as it is written (sync_file_range), so that a sync
// afterwards finds most of it there. The kernel copies between the files
// itself (copy_file_range) where the file system allows it; where it does
// not (another file system, an old kernel, a file kind it refuses), and
// after it stops short of the end, the rest goes through a buffer by read
// and write. A step that fails leaves nothing of itself in the out file.
// `early`, when given, is told of each step written (os/early_sync.h);
// `after_step`, when given, is called after each with where the out file's
// written bytes end, and may end the copy by throwing. The in file may grow
// meanwhile: the copy goes on to its end as it is then.
BytesCopied CopyFileBytes(int in_fd, off_t in_offset, int out_fd, off_t out_offset,
                          InPages in_pages, EarlySync* early = nullptr,
                          CopyRangeCall copy_range = ::copy_file_range,
                          const std::function<void(off_t out_end)>& after_step = {});

}  // namespace tavrimex
