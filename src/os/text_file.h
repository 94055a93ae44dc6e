#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "os/line_text.h"
#include "os/platform.h"
#include "os/unique_fd.h"

namespace tavrimex {

// A text file with the board's conventions: lines end with CR LF (a LF alone
// ends no line), Ctrl-Z (26) ends the text, and every operation runs checked
// or held (IoMode). Reading and writing are buffered, since a caller log can
// have millions of lines.
//
// Every operation first looks at the platform's pending error: while one is
// held, reads give empty texts, writes and opens do nothing, and a checked
// operation ends the run with that number. Close always closes.
class TextFile {
 public:
  static constexpr std::size_t kWholeLine = std::numeric_limits<std::size_t>::max();
  static constexpr char kCtrlZ = 26;

  // Reading and writing go through a buffer of this size.
  static constexpr std::size_t kBufferSize = 64 * 1024;
  // ReadText reads pieces of this size: a caller log of millions of lines
  // goes across in few system calls.
  static constexpr std::size_t kTextPieceSize = 1024 * 1024;

  explicit TextFile(Platform& platform) : platform_(platform) {}
  // Writes out what is still buffered, so that no accepted line is lost.
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Names the file (a board path); it is mapped onto the host when opened.
  void SetName(std::string_view dos_path) { name_ = dos_path; }
  const std::string& name() const { return name_; }
  bool is_open() const { return mode_ != OpenMode::kClosed; }

  // Whether an open may go through a symbolic link that the name itself is.
  enum class Links { kFollow, kRefuse };

  // Opening a file that is open closes it first.
  void Open(IoMode mode) { Open(mode, Links::kFollow); }  // open for reading
  void Open(IoMode mode, Links links);
  void Create(IoMode mode);  // create, or empty an existing file in place
  // Creates the file afresh for writing, with exactly the permission bits
  // `permissions` (the file-mode mask aside). Fails when anything stands
  // under the name already, a link included: nothing is written through
  // another name of a file.
  void CreateNew(IoMode mode, unsigned permissions);
  void Append(IoMode mode);  // open for writing at the end, first cutting the
                             // file at a Ctrl-Z in its last 128 bytes
  void Close(IoMode mode);   // writes out the buffer; 103 when not open
  void Remove(IoMode mode);  // the file must be closed
  // Gives the closed file the name `dos_path`, replacing whatever entry
  // stood under it (a link is replaced, never followed); the file is then
  // known by its new name.
  void Rename(std::string_view dos_path, IoMode mode);

  // Reads one line: its characters up to CR, Ctrl-Z or the end of the data,
  // at most `capacity` of them; the rest of the line up to and including the
  // CR and one LF after it is skipped. At the end it gives an empty text.
  std::string ReadLine(IoMode mode, std::size_t capacity = 255);
  // The same into `line`, whose storage is used again: no allocation per
  // line when lines are copied one by one.
  void ReadLineInto(std::string& line, IoMode mode, std::size_t capacity = 255);
  // Reads the next piece of a line of any length into `piece`: at most
  // `most` of its characters. True when the piece ends the line (whose end is
  // then skipped as ReadLine skips it), false when more of the line follows.
  // A line is so copied in pieces, whatever its length.
  bool ReadPiece(std::string& piece, IoMode mode, std::size_t most);
  // Reads on in pieces of up to kTextPieceSize through `rules`: `text` is
  // what copying the lines one by one would write for them (see LineText),
  // in the file's buffer or in `scratch`, valid until the next read. False
  // once the text is at its end (`text` then ends its last line, if that
  // had no line end); a file so read is copied whole by a loop that writes
  // `text` while this holds and once more after.
  bool ReadText(LineText& rules, std::string& scratch, std::string_view& text, IoMode mode);
  // True at the end of the data, before a Ctrl-Z and while an error is held.
  bool Eof(IoMode mode);
  // Where the next read of a file open for reading starts, from the start
  // of the file; Seek goes back (or on) there.
  std::int64_t Tell() const { return static_cast<std::int64_t>(fill_offset_) + pos_; }
  void Seek(std::int64_t offset, IoMode mode);

  void Write(std::string_view text, IoMode mode);
  void WriteLine(std::string_view text, IoMode mode);  // text, then CR LF
  // Writes out the buffer and makes the file durable (fsync).
  void Sync(IoMode mode);

  // Reads one line of a file that the sysop writes with an editor of today:
  // as ReadLine does, but a LF alone ends the line too (a CR before it goes
  // with it).
  std::string ReadEditedLine(IoMode mode, std::size_t capacity);

 private:
  enum class OpenMode { kClosed, kRead, kWrite };

  bool Blocked(IoMode mode);  // a held error stops the operation
  void Fail(int dos_error, IoMode mode);
  enum class Start { kAtStart, kAtEnd };
  void OpenFile(int flags, OpenMode open_mode, IoMode mode, Start start = Start::kAtStart,
                unsigned permissions = 0666);
  bool Fill(IoMode mode);  // false at the end of the data
  // Reads on up to the end of the line, the CR or a Ctrl-Z, appending at most
  // `room` characters to `line`. True when it stopped at the end of the line.
  bool ReadUpTo(std::string& line, std::size_t room, IoMode mode);
  bool FlushBuffer(IoMode mode);
  int PeekByte(IoMode mode);  // -1 at the end
  bool CheckOpen(OpenMode wanted, IoMode mode);
  // Writes `text` then `line_end` as one piece, whole or not at all.
  void Put(std::string_view text, std::string_view line_end, IoMode mode);
  // Writes bytes at the end of the file; on a failure the file is cut back
  // to what it held before. Gives 0 or the DOS number.
  int WriteOut(const char* data, std::size_t size);
  int CutAtCtrlZ();  // Append's preparation; 0 or the DOS number
  // Writes out the buffer and closes the descriptor, whatever fails; gives
  // the DOS number of the first failure, else 0.
  int CloseFile();

  Platform& platform_;
  std::string name_;
  std::string host_path_;
  UniqueFd fd_;
  OpenMode mode_ = OpenMode::kClosed;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;    // next byte to read
  std::size_t end_ = 0;    // bytes in the buffer
  bool at_end_ = false;    // no more data from the fd
  off_t fill_offset_ = 0;  // where in the file the buffer's data starts
  off_t written_ = 0;      // end of what has been written to the file
  off_t handed_ = 0;       // written out up to here: given to the disk
};

}  // namespace tavrimex
