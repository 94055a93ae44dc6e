#include "os/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/byte_file.h"
#include "os/dos_error.h"
#include "os/dos_path.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

// Written data is handed to the disk in steps of this size, so that most of
// it is there already when the file is made durable.
constexpr off_t kWriteBehind = 2 * 1024 * 1024;

// Append looks for a Ctrl-Z this far back from the end of the file.
constexpr off_t kCtrlZWindow = 128;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kLfEnd = "\n";

// 104 and 105: the file is open, but the other way.
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;

}  // namespace

TextFile::~TextFile() { CloseFile(); }

int TextFile::CheckOpen(OpenMode wanted) const {
  if (mode_ == wanted) return 0;
  if (mode_ == OpenMode::kClosed) return dos::kFileNotOpen;
  return wanted == OpenMode::kRead ? kNotOpenForInput : kNotOpenForOutput;
}

int TextFile::OpenFile(int flags, OpenMode open_mode, Start start, unsigned permissions) {
  if (is_open()) {
    if (const int error = CloseFile(); error != 0) return error;
  }
  if (!MapName(host_path_)) return dos::kPathNotFound;
  if (const int error = OpenHostFile(host_path_, flags, permissions, fd_); error != 0) {
    return error;
  }
  mode_ = open_mode;
  buffer_.resize(kBufferSize);
  pos_ = end_ = 0;
  at_end_ = false;
  fill_offset_ = 0;
  written_ = 0;
  handed_ = 0;
  written_crc_ = Crc32c();
  if (start == Start::kAtEnd) {
    if (const int error = CutAtCtrlZ(); error != 0) {
      fd_.reset();
      mode_ = OpenMode::kClosed;
      return error;
    }
  }
  return 0;
}

int TextFile::TryOpen(Links links) {
  return OpenFile(O_RDONLY | (links == Links::kRefuse ? O_NOFOLLOW : 0), OpenMode::kRead);
}

void TextFile::Create() {
  // O_TRUNC empties the file in place: same inode, same owner and links.
  EndRunOn(OpenFile(O_WRONLY | O_CREAT | O_TRUNC, OpenMode::kWrite));
}

void TextFile::CreateNew(unsigned permissions) {
  // O_EXCL fails on any entry under the name, a dangling link included.
  EndRunOn(OpenFile(O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, OpenMode::kWrite, Start::kAtStart,
                    permissions & 0777));
}

void TextFile::Append() { EndRunOn(OpenFile(O_RDWR, OpenMode::kWrite, Start::kAtEnd)); }

// An editor of old may have ended the text with a Ctrl-Z; lines appended
// after it would never be read, so the file is cut there first.
int TextFile::CutAtCtrlZ() {
  const off_t size = ::lseek(fd_.get(), 0, SEEK_END);
  if (size < 0) return DosErrorFromErrno(errno, host_path_);
  const off_t start = std::max<off_t>(0, size - kCtrlZWindow);
  char tail[kCtrlZWindow];
  const ssize_t got = ::pread(fd_.get(), tail, static_cast<std::size_t>(size - start), start);
  if (got < 0) return DosErrorFromErrno(errno, host_path_);
  written_ = size;
  handed_ = size;
  const char* ctrl_z = std::find(tail, tail + got, kCtrlZ);
  if (ctrl_z == tail + got) return 0;
  const off_t cut = start + (ctrl_z - tail);
  if (::ftruncate(fd_.get(), cut) != 0 || ::lseek(fd_.get(), cut, SEEK_SET) < 0) {
    return DosErrorFromErrno(errno, host_path_);
  }
  written_ = cut;
  handed_ = cut;
  return 0;
}

int TextFile::CloseFile() {
  if (!is_open()) return 0;
  int error = 0;
  if (mode_ == OpenMode::kWrite && end_ > 0) {
    error = WriteOut(buffer_.data(), end_);
    end_ = 0;
  }
  // No early sync may outlive the descriptor it syncs.
  early_sync_.Stop();
  if (fd_.Close() != 0 && errno != EINTR && error == 0) {
    error = DosErrorFromErrno(errno, host_path_);
  }
  mode_ = OpenMode::kClosed;
  pos_ = end_ = 0;
  return error;
}

int TextFile::TryClose() {
  // Closing writes out what earlier writes left in the buffer, and the file
  // is closed whatever fails on the way.
  if (!is_open()) return dos::kFileNotOpen;
  return CloseFile();
}

bool TextFile::MapName(std::string& host_path) const {
  if (host_named_) {
    host_path = name_;
    return true;
  }
  if (HasDriveLetter(name_)) return false;
  host_path = platform_.ToHost(name_);
  return true;
}

int TextFile::TryRemove() {
  if (is_open()) return dos::kAccessDenied;
  std::string host_path;
  if (!MapName(host_path)) return dos::kPathNotFound;
  if (::unlink(host_path.c_str()) != 0) return DosErrorFromErrno(errno, host_path);
  return 0;
}

std::int64_t TextFile::TextExtent() {
  int error = 0;
  if (PeekByte(error) != kCtrlZ) {
    EndRunOn(error);
    return Tell();
  }
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) EndRunOn(DosErrorFromErrno(errno, host_path_));
  return st.st_size;
}

void TextFile::Seek(std::int64_t offset) {
  EndRunOn(CheckOpen(OpenMode::kRead));
  const auto target = static_cast<off_t>(offset);
  // Within the buffer the bytes are at hand already.
  next_cr_ = next_lf_ = text_end_ = kUnknown;  // the read may go back
  if (target >= fill_offset_ && target <= fill_offset_ + static_cast<off_t>(end_)) {
    pos_ = static_cast<std::size_t>(target - fill_offset_);
    return;
  }
  if (::lseek(fd_.get(), target, SEEK_SET) < 0) EndRunOn(DosErrorFromErrno(errno, host_path_));
  fill_offset_ = target;
  pos_ = end_ = 0;
  at_end_ = false;
}

bool TextFile::Fill(int& error) {
  if (at_end_) return false;
  fill_offset_ += static_cast<off_t>(end_);
  ssize_t got;
  do {
    got = ::read(fd_.get(), buffer_.data(), buffer_.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    end_ = pos_ = 0;
    error = DosErrorFromErrno(errno, host_path_);
    return false;
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  at_end_ = got == 0;
  next_cr_ = next_lf_ = text_end_ = kUnknown;
  return got > 0;
}

std::size_t TextFile::TextEndInBuffer() {
  // Reading never passes a Ctrl-Z, and every fill and seek forgets the end:
  // the end once found stays ahead of pos_.
  if (text_end_ == kUnknown) [[unlikely]] {
    const void* ctrl_z = std::memchr(buffer_.data() + pos_, kCtrlZ, end_ - pos_);
    text_end_ =
        ctrl_z ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - buffer_.data()) : end_;
  }
  return text_end_;
}

void TextFile::SkipLfAfterCr(int& error) {
  if (PeekByte(error) == kLf) ++pos_;
}

bool TextFile::NextLine(std::size_t capacity, std::string& scratch, std::string_view& head,
                        std::int64_t& start) {
  if (mode_ != OpenMode::kRead) [[unlikely]]
    EndRunOn(CheckOpen(OpenMode::kRead));
  int error = 0;
  if (pos_ == end_) [[unlikely]] {
    // The buffer is empty here, so it grows without moving unread bytes.
    if (buffer_.size() < kTextPieceSize) buffer_.resize(kTextPieceSize);
    if (!Fill(error)) {
      EndRunOn(error);
      return false;
    }
  }
  std::size_t text_end = TextEndInBuffer();
  if (pos_ == text_end && text_end < end_) return false;  // at the Ctrl-Z
  start = Tell();
  const char* begin = buffer_.data() + pos_;
  const char* stop = FindLineEnd(begin, buffer_.data() + text_end);
  if (stop < buffer_.data() + text_end || text_end < end_) {
    // The line ends in this piece: at its CR or LF, or at the Ctrl-Z.
    head = std::string_view(begin, std::min<std::size_t>(stop - begin, capacity));
    pos_ = static_cast<std::size_t>(stop - buffer_.data());
    if (pos_ == text_end) return true;  // the Ctrl-Z stays where it is
    ++pos_;
    if (*stop == kCr) {
      if (pos_ < end_) {
        if (buffer_.data()[pos_] == kLf) ++pos_;
      } else {
        // The next piece may begin with the LF: the head is kept first.
        scratch.assign(head);
        head = scratch;
        SkipLfAfterCr(error);
        EndRunOn(error);
      }
    }
    return true;
  }
  // The line goes on past this piece: its head is kept while the rest is
  // read through, piece by piece.
  scratch.assign(begin, std::min<std::size_t>(end_ - pos_, capacity));
  pos_ = end_;
  for (;;) {
    if (!Fill(error)) {
      EndRunOn(error);
      break;  // the end of the data ends the line
    }
    text_end = TextEndInBuffer();
    const char* piece = buffer_.data();
    stop = FindLineEnd(piece, piece + text_end);
    scratch.append(piece, std::min<std::size_t>(stop - piece, capacity - scratch.size()));
    pos_ = static_cast<std::size_t>(stop - piece);
    if (stop < piece + text_end) {
      ++pos_;
      if (*stop == kCr) SkipLfAfterCr(error);
      EndRunOn(error);
      break;
    }
    if (text_end < end_) break;
  }
  head = scratch;
  return true;
}

std::size_t TextFile::NextInBuffer(char byte, std::size_t& kept) const {
  if (kept != kUnknown && kept >= pos_) return kept;
  const void* found = std::memchr(buffer_.data() + pos_, byte, end_ - pos_);
  kept = found ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data()) : end_;
  return kept;
}

int TextFile::PeekByte(int& error) {
  if (pos_ == end_ && !Fill(error)) return -1;
  return static_cast<unsigned char>(buffer_.data()[pos_]);
}

std::string TextFile::ReadLine(std::size_t capacity) {
  std::string line;
  ReadLineInto(line, capacity);
  return line;
}

bool TextFile::ReadUpTo(std::string& line, std::size_t room, int& error) {
  for (;;) {
    if (pos_ == end_ && !Fill(error)) {
      line_end_ = kLineEnd;  // the end of the data ends a last line so
      return true;
    }
    const char* begin = buffer_.data() + pos_;
    const std::size_t available = end_ - pos_;
    // memchr is many times faster than a loop that tests each byte: a
    // caller log has millions of lines. Where the next CR and the next LF
    // stand is kept from line to line, so that a log of CRs alone (or LFs
    // alone) is not searched to the buffer's end for the other at each.
    const char* stop =
        buffer_.data() + std::min(NextInBuffer(kCr, next_cr_), NextInBuffer(kLf, next_lf_));
    if (const void* z = std::memchr(begin, kCtrlZ, static_cast<std::size_t>(stop - begin))) {
      stop = static_cast<const char*>(z);
    }
    const std::size_t length = static_cast<std::size_t>(stop - begin);
    if (length > room) {
      // The piece is full; the rest of the line follows.
      line.append(begin, room);
      pos_ += room;
      return false;
    }
    line.append(begin, length);
    room -= length;
    pos_ += length;
    if (stop == begin + available) continue;
    // A Ctrl-Z stays where it is: the text ends there for every later read.
    line_end_ = kLineEnd;
    if (*stop == kCr) {
      ++pos_;
      if (PeekByte(error) == kLf) ++pos_;
    } else if (*stop == kLf) {
      // A log touched by POSIX tools: a LF alone ends the line, and stays
      // its end.
      ++pos_;
      line_end_ = kLfEnd;
    }
    return true;
  }
}

int TextFile::TryReadLineInto(std::string& line, std::size_t capacity) {
  line.clear();
  if (const int error = CheckOpen(OpenMode::kRead); error != 0) return error;
  int error = 0;
  // What passes the capacity is skipped, piece by piece.
  std::string rest;
  if (!ReadUpTo(line, capacity, error)) {
    while (!ReadUpTo(rest, kBufferSize, error)) rest.clear();
  }
  if (error != 0) line.clear();  // a read failed on the way
  return error;
}

void TextFile::ReadLineInto(std::string& line, std::size_t capacity) {
  EndRunOn(TryReadLineInto(line, capacity));
}

bool TextFile::ReadPiece(std::string& piece, std::size_t most) {
  piece.clear();
  EndRunOn(CheckOpen(OpenMode::kRead));
  int error = 0;
  const bool ended = ReadUpTo(piece, most, error);
  EndRunOn(error);
  return ended;
}

bool TextFile::ReadText(LineText& rules, std::string& scratch, std::string_view& text) {
  text = {};
  EndRunOn(CheckOpen(OpenMode::kRead));
  if (rules.ended()) return false;
  if (pos_ == end_) {
    // The buffer is empty here, so it grows without moving unread bytes.
    if (buffer_.size() < kTextPieceSize) buffer_.resize(kTextPieceSize);
    int error = 0;
    if (!Fill(error)) {
      EndRunOn(error);
      text = rules.Finish();
      return false;
    }
  }
  text = rules.Take(std::string_view(buffer_.data() + pos_, end_ - pos_), scratch);
  // A Ctrl-Z stays where it is: the text ends there for every later read.
  pos_ = rules.ended() ? pos_ + rules.ended_at() : end_;
  return !rules.ended();
}

bool TextFile::NextPiece(std::string_view& piece) {
  piece = {};
  EndRunOn(CheckOpen(OpenMode::kRead));
  if (pos_ == end_) {
    // The buffer is empty here, so it grows without moving unread bytes.
    if (buffer_.size() < kTextPieceSize) buffer_.resize(kTextPieceSize);
    int error = 0;
    if (!Fill(error)) {
      EndRunOn(error);
      return false;
    }
  }
  piece = std::string_view(buffer_.data() + pos_, end_ - pos_);
  pos_ = end_;
  return true;
}

std::int64_t TextFile::StartOfLineBefore(std::int64_t line_start) {
  EndRunOn(CheckOpen(OpenMode::kRead));
  if (line_start <= 0) return -1;
  PageBuffer chunk(kBufferSize);
  // Reads [from, end) into `chunk`, whole.
  const auto read = [&](std::int64_t from, std::int64_t end) {
    std::size_t got = 0;
    const auto want = static_cast<std::size_t>(end - from);
    while (got < want) {
      const ssize_t n = ::pread(fd_.get(), chunk.data() + got, want - got, from + off_t(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) EndRunOn(DosErrorFromErrno(errno, host_path_));
      if (n == 0) EndRunOn(DosErrorFromErrno(EIO, host_path_));  // the file shrank meanwhile
      got += static_cast<std::size_t>(n);
    }
  };
  // The line before ends at the CR or LF before `line_start`, or at the CR
  // of a CR LF there.
  const std::int64_t from = std::max<std::int64_t>(0, line_start - 2);
  read(from, line_start);
  std::int64_t end = line_start - 1;
  if (end > from && chunk.data()[end - from] == kLf && chunk.data()[end - 1 - from] == kCr) --end;
  // It begins after the CR or LF before that, or at the file's start.
  while (end > 0) {
    const std::int64_t back = std::max<std::int64_t>(0, end - std::int64_t(kBufferSize));
    read(back, end);
    // memrchr goes many bytes a step: the line may be of any length.
    const auto size = static_cast<std::size_t>(end - back);
    const void* cr = ::memrchr(chunk.data(), kCr, size);
    const void* lf = ::memrchr(chunk.data(), kLf, size);
    if (cr || lf) {
      const char* last = static_cast<const char*>(std::max(cr ? cr : lf, lf ? lf : cr));
      return back + (last - chunk.data()) + 1;
    }
    end = back;
  }
  return 0;
}

bool TextFile::Eof() {
  EndRunOn(CheckOpen(OpenMode::kRead));
  int error = 0;
  const int c = PeekByte(error);
  EndRunOn(error);
  return c < 0 || c == kCtrlZ;
}

int TextFile::WriteOut(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_.get(), data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int error = n < 0 ? errno : ENOSPC;
    // No piece of a failed write stays behind: the file keeps whole lines.
    if (done > 0 && ::ftruncate(fd_.get(), written_) == 0) ::lseek(fd_.get(), written_, SEEK_SET);
    return DosErrorFromErrno(error, host_path_);
  }
  written_ += static_cast<off_t>(size);
  written_crc_.Update({data, size});
  if (written_ - handed_ >= kWriteBehind) {
    // Only starts the write-out, so it runs while the next pieces are made;
    // Sync still makes the file durable. Where it is not known (a pipe, a
    // file system without it) nothing is lost by its failure.
    ::sync_file_range(fd_.get(), handed_, written_ - handed_, SYNC_FILE_RANGE_WRITE);
    handed_ = written_;
    early_sync_.Written(fd_.get(), written_);
  }
  return 0;
}

int TextFile::FlushBuffer() {
  if (end_ == 0) return 0;
  // On a failure the buffer stays, for Close to try once more.
  if (const int error = WriteOut(buffer_.data(), end_); error != 0) return error;
  end_ = 0;
  return 0;
}

int TextFile::Put(std::string_view text, std::string_view line_end) {
  if (const int error = CheckOpen(OpenMode::kWrite); error != 0) return error;
  const std::size_t size = text.size() + line_end.size();
  if (end_ + size > buffer_.size()) {
    if (const int error = FlushBuffer(); error != 0) return error;
  }
  if (size > buffer_.size() && line_end.empty()) return WriteOut(text.data(), text.size());
  if (size > buffer_.size()) {
    std::string whole;
    whole.reserve(size);
    whole.append(text).append(line_end);
    return WriteOut(whole.data(), whole.size());
  }
  // An empty view may have no storage at all: nothing is copied from it.
  if (!text.empty()) std::memcpy(buffer_.data() + end_, text.data(), text.size());
  if (!line_end.empty()) {
    std::memcpy(buffer_.data() + end_ + text.size(), line_end.data(), line_end.size());
  }
  end_ += size;
  return 0;
}

void TextFile::Write(std::string_view text) { EndRunOn(Put(text, {})); }

void TextFile::WriteLine(std::string_view text) { EndRunOn(Put(text, kLineEnd)); }

int TextFile::TrySync() {
  if (!is_open()) return dos::kFileNotOpen;
  if (mode_ == OpenMode::kWrite) {
    if (const int error = FlushBuffer(); error != 0) return error;
  }
  // An early sync's failure is this sync's: the descriptor reports it once.
  if (const int early = early_sync_.Stop(); early != 0) return DosErrorFromErrno(early, host_path_);
  // Devices such as /dev/null have nothing to make durable.
  if (::fsync(fd_.get()) != 0 && errno != EINVAL && errno != EROFS) {
    return DosErrorFromErrno(errno, host_path_);
  }
  return 0;
}

// Byte by byte: such a file has a few short lines, and only those are read.
int TextFile::TryReadEditedLine(std::string& line, std::size_t capacity) {
  line.clear();
  if (const int error = CheckOpen(OpenMode::kRead); error != 0) return error;
  int error = 0;
  for (int c; (c = PeekByte(error)) >= 0 && c != kCtrlZ;) {
    ++pos_;
    if (c == kLf) break;
    if (c == kCr) {
      if (PeekByte(error) == kLf) ++pos_;
      break;
    }
    if (line.size() < capacity) line += static_cast<char>(c);
  }
  if (error != 0) line.clear();  // a read failed on the way
  return error;
}

}  // namespace tavrimex
