/*
 * Byte-level file work on top of POSIX calls, with each errno turned into a DOS number at the
 * point of failure. Reads and appends name their offsets (pread, pwrite), so no operation here
 * relies on a current file position, and longer work goes through a page-aligned buffer one piece
 * at a time. Checksums, comparisons, the line search and appends all build on ReadAt. A whole-file
 * copy may leave an early sync running on the descriptor, which is why Open, Close and Sync stop
 * it first.
 */
#include "os/byte_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <tuple>

#include "os/dos_error.h"
#include "os/file_bytes_copy.h"
#include "os/page_buffer.h"

namespace tavrimex {
namespace {

// The line ends in `piece`: each CR, and each LF that does not follow one
// (a LF alone ends a line too). `after_cr` carries a CR that ended the
// piece before.
std::uint64_t LineEnds(std::string_view piece, bool& after_cr) {
  // For "a\r\nb" cut after the CR, the first piece counts 1 and sets `after_cr`; the second,
  // "\nb", finds its LF at 0 following that CR and adds nothing, so the pair is one line end.
  std::uint64_t ends = static_cast<std::uint64_t>(std::count(piece.begin(), piece.end(), '\r'));
  for (std::size_t at = 0; (at = piece.find('\n', at)) != std::string_view::npos; ++at) {
    const bool follows_cr = at == 0 ? after_cr : piece[at - 1] == '\r';
    if (!follows_cr) ++ends;
  }
  // An empty piece leaves the flag alone, so a CR before it still pairs with a LF after it.
  if (!piece.empty()) after_cr = piece.back() == '\r';
  return ends;
}

// Upper bound of one read, and the size of each buffer below; the loops must not ask ReadAt for
// more than this.
constexpr std::size_t kPiece = 1024 * 1024;

int Failed(const std::string& path) { return DosErrorFromErrno(errno, path); }

// Page-aligned, as the kernel copies fastest into such a buffer.
std::unique_ptr<PageBuffer> Buffer() { return std::make_unique<PageBuffer>(kPiece); }

}  // namespace

int ByteFile::Open(const std::string& host_path, Access access, Links links) {
  early_sync_.Stop();
  fd_.reset();
  path_ = host_path;
  // Indexed by the value of `access`, so the order here must match the enumerators of Access.
  const int modes[] = {O_RDONLY, O_WRONLY, O_RDWR};
  const int flags = modes[static_cast<int>(access)] | (links == Links::kRefuse ? O_NOFOLLOW : 0);
  return OpenHostFile(host_path, flags, 0, fd_);
}

int OpenHostFile(const std::string& host_path, int flags, unsigned permissions, UniqueFd& fd) {
  // Held in a local until every check has passed: on a failure the new descriptor closes itself
  // and the caller's `fd` keeps what it had.
  UniqueFd opened(::open(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, permissions));
  if (!opened.valid()) return Failed(host_path);
  struct stat st;
  if (::fstat(opened.get(), &st) != 0 || ::fcntl(opened.get(), F_SETFL, 0) != 0) {
    return Failed(host_path);
  }
  // The mask has already cut the mode given to open, so it is set again here. O_EXCL guarantees
  // that the file is new; without it this could change the mode of a file that was there before.
  if ((flags & O_EXCL) != 0 && ::fchmod(opened.get(), static_cast<mode_t>(permissions)) != 0) {
    return Failed(host_path);
  }
  // A folder opens on the host, but it is no file to read or write.
  if (S_ISDIR(st.st_mode)) return DosErrorFromErrno(EISDIR, host_path);
  fd = std::move(opened);
  return 0;
}

int ByteFile::Close() {
  const int early = early_sync_.Stop();
  // On Linux the descriptor is gone even when close reports EINTR, so that counts as closed. A
  // failure of the close itself takes precedence over one from the early sync.
  if (fd_.Close() != 0 && errno != EINTR) return Failed(path_);
  return early != 0 ? DosErrorFromErrno(early, path_) : 0;
}

int ByteFile::Size(std::int64_t& size) const {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return Failed(path_);
  size = st.st_size;
  return 0;
}

int ByteFile::Identity(FileIdentity& identity) const {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return Failed(path_);
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return 0;
}

int ByteFile::Facts(EntryFacts& facts) const {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return Failed(path_);
  facts = FactsOfStat(st);
  return 0;
}

int ByteFile::ReadAt(std::int64_t offset, char* data, std::size_t size, std::size_t& got) const {
  got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd_.get(), data + got, size - got, offset + std::int64_t(got));
    // A signal that arrives before any byte was read is no failure: the same range is asked for
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(path_);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int ByteFile::Checksum(std::int64_t offset, std::int64_t length, std::uint32_t& crc,
                       bool& whole) const {
  Crc32c sum;
  const auto buffer = Buffer();
  whole = true;
  while (length > 0) {
    std::size_t got = 0;
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length, kPiece));
    if (const int error = ReadAt(offset, buffer->data(), want, got); error != 0) return error;
    sum.Update({buffer->data(), got});
    // ReadAt falls short only at the end of the file, so a short piece ends the sum without being
    // an error.
    if (got < want) {
      whole = false;
      break;
    }
    offset += std::int64_t(got);
    length -= std::int64_t(got);
  }
  crc = sum.value();
  return 0;
}

int ByteFile::Truncate(std::int64_t size) {
  if (::ftruncate(fd_.get(), size) != 0) return Failed(path_);
  return 0;
}

int ByteFile::Sync() {
  // An early sync's failure is this sync's: the descriptor reports it once.
  if (const int early = early_sync_.Stop(); early != 0) return DosErrorFromErrno(early, path_);
  // EINVAL means that this kind of file cannot be synced, EROFS that its file system is read-only;
  // neither is a failed write.
  if (::fsync(fd_.get()) != 0 && errno != EINVAL && errno != EROFS) return Failed(path_);
  return 0;
}

int ByteFile::AppendFrom(const ByteFile& from, std::int64_t offset, Crc32c& crc,
                         Appended& appended) {
  // The end is measured once, before the first write: it is the base of every write offset and the
  // length to cut back to. The sum runs in a copy, so `crc` is untouched by a failure.
  appended = {};
  std::int64_t end = 0;
  if (const int error = Size(end); error != 0) return error;
  const auto buffer = Buffer();
  Crc32c sum = crc;
  int error = 0;
  bool after_cr = false;  // the piece before ended with a CR
  for (;;) {
    std::size_t got = 0;
    if ((error = from.ReadAt(offset + appended.bytes, buffer->data(), kPiece, got)) != 0) break;
    if (got == 0) break;
    std::size_t done = 0;
    while (done < got) {
      const ssize_t n = ::pwrite(fd_.get(), buffer->data() + done, got - done,
                                 end + appended.bytes + std::int64_t(done));
      // A write may take part of the piece; the rest follows at the advanced offset. A write of 0
      // bytes sets no errno, so it is reported as a full disk instead of being retried without
      // end.
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        error = n == 0 ? dos::kDiskFull : Failed(path_);
        break;
      }
    }
    if (error != 0) break;
    const std::string_view piece(buffer->data(), got);
    sum.Update(piece);
    appended.line_ends += LineEnds(piece, after_cr);
    appended.bytes += std::int64_t(got);
  }
  if (error != 0) {
    // Nothing of a failed append stays: the file ends where it ended.
    std::ignore = ::ftruncate(fd_.get(), end);
    // The counts go back to zero to match the file, which no longer holds the bytes counted so
    // far.
    appended = {};
    return error;
  }
  crc = sum;
  return 0;
}

int ByteFile::WriteWholeOf(const ByteFile& from, std::int64_t& written,
                           const std::function<void(std::int64_t)>& after_step) {
  std::function<void(off_t)> step;
  if (after_step) step = [&after_step](off_t end) { after_step(end); };
  const BytesCopied copied = CopyFileBytes(from.fd_.get(), 0, fd_.get(), 0, InPages::kDrop,
                                           &early_sync_, ::copy_file_range, step);
  // Set before the error is looked at, so the caller learns how far the copy came even when it
  // failed.
  written = copied.copied;
  if (copied.error == 0) return 0;
  return DosErrorFromErrno(copied.error, copied.failed_reading ? from.path_ : path_);
}

int SharedStart(const ByteFile& a, const ByteFile& b, std::int64_t limit, std::int64_t& length) {
  length = 0;
  const auto left = Buffer();
  const auto right = Buffer();
  while (length < limit) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(limit - length, kPiece));
    std::size_t got_a = 0, got_b = 0;
    if (const int error = a.ReadAt(length, left->data(), want, got_a); error != 0) return error;
    if (const int error = b.ReadAt(length, right->data(), want, got_b); error != 0) return error;
    const std::size_t both = std::min(got_a, got_b);
    // Only the part both reads delivered is compared. With 10 and 7 bytes got and all 7 equal,
    // `length` grows by 7 and the loop ends, because `both` is less than `want`: one file has
    // ended.
    const auto differ = std::mismatch(left->data(), left->data() + both, right->data()).first;
    length += differ - left->data();
    if (differ != left->data() + both || both < want) break;
  }
  return 0;
}

int LineStartAt(const ByteFile& file, std::int64_t offset, std::int64_t& start) {
  const auto buffer = Buffer();
  start = 0;
  // Back from the byte before `offset`, a piece at a time.
  for (std::int64_t end = offset; end > 0;) {
    // The piece ends just before `end`, so a LF at `offset` itself does not count. With offset 10
    // and a LF at 9, bytes 0 to 9 are read, the LF is found at 9 and the start is 10.
    const std::int64_t from = std::max<std::int64_t>(0, end - std::int64_t(kPiece));
    std::size_t got = 0;
    const auto want = static_cast<std::size_t>(end - from);
    if (const int error = file.ReadAt(from, buffer->data(), want, got); error != 0) return error;
    const std::string_view piece(buffer->data(), got);
    if (const std::size_t lf = piece.find_last_of('\n'); lf != std::string_view::npos) {
      start = from + std::int64_t(lf) + 1;
      return 0;
    }
    end = from;
  }
  return 0;
}

int RenameEntry(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return DosErrorFromErrno(errno, to);
  return 0;
}

int RemoveEntry(const std::string& host_path) {
  if (::unlink(host_path.c_str()) != 0) return Failed(host_path);
  return 0;
}

int CheckCreatable(const std::string& host_path) {
  // O_EXCL makes an existing entry fail the open, a symbolic link included, and the return below
  // then comes before the removal: what gets removed is the file made here, not one that was
  // there.
  UniqueFd fd(
      ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return Failed(host_path);
  fd.reset();
  return RemoveEntry(host_path);
}

}  // namespace tavrimex
