/*
 * Tells whether one file's bytes begin another by reading both from the start, a piece at a time.
 * Each turn fills a piece from the prefix file and asks the other for exactly that many bytes, so
 * both positions advance together until the prefix ends, a byte differs or the other file runs
 * out.
 */
#include "os/file_compare.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "os/dos_error.h"
#include "os/unique_fd.h"

namespace tavrimex {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

// Fills `buffer` as far as the file goes; gives the bytes read, or -1.
ssize_t ReadFull(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  // A read may give less than asked before the end; only a 0 means the end, so a short count from
  // here does too.
  while (done < size) {
    const ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

PrefixTest IsPrefixOfFile(const std::string& prefix_path, const std::string& whole_path) {
  UniqueFd prefix(::open(prefix_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!prefix.valid()) return {DosErrorFromErrno(errno, prefix_path), false};
  UniqueFd whole(::open(whole_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!whole.valid()) return {DosErrorFromErrno(errno, whole_path), false};
  std::vector<char> a(kPiece), b(kPiece);
  for (;;) {
    const ssize_t got = ReadFull(prefix.get(), a.data(), a.size());
    if (got < 0) return {DosErrorFromErrno(errno, prefix_path), false};
    // The prefix ended with every earlier piece equal; an empty one ends here on the first turn.
    if (got == 0) return {0, true};
    const ssize_t have = ReadFull(whole.get(), b.data(), static_cast<std::size_t>(got));
    if (have < 0) return {DosErrorFromErrno(errno, whole_path), false};
    if (have != got || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(got)) != 0) {
      return {0, false};
    }
  }
}

}  // namespace tavrimex
