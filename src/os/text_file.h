#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "os/crc32c.h"
#include "os/early_sync.h"
#include "os/line_text.h"
#include "os/page_buffer.h"
#include "os/platform.h"
#include "os/run_end.h"
#include "os/unique_fd.h"

namespace tavrimex {

// A text file with the board's conventions: lines end with CR LF, CR or a
// LF alone (a log touched by POSIX tools), and Ctrl-Z (26) ends the text. Reading and writing are
// buffered, since a caller log can have millions of lines.
//
// Each operation fails one of two ways, told by its name. The plain form is
// checked: a failure ends the run with its DOS number (RunEnd, thrown by
// EndRunOn only). The Try form is held: it gives the number back, 0 when the
// operation went well. Two entry points rather than one result type to
// test: nearly every call is checked and reads as a plain call, and a held
// one shows by its name at the call site, its number never dropped unseen
// ([[nodiscard]]). A failure stays with its call: nothing is kept that
// stops later operations, on this file or another, so a caller that lets a
// step fail chains the steps after it itself (it stops at the first failure
// and keeps that number). Try forms exist for the steps the program lets
// fail: opening, a line of the configuration, syncing, closing, removing;
// another would be its plain form's body giving the number back. Close
// always closes, whatever fails.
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
  void SetName(std::string_view dos_path) {
    name_ = dos_path;
    host_named_ = false;
  }
  // Names the file by its host path, as it is to be opened.
  void SetHostName(std::string_view host_path) {
    name_ = host_path;
    host_named_ = true;
  }
  const std::string& name() const { return name_; }
  bool is_open() const { return mode_ != OpenMode::kClosed; }

  // Whether an open may go through a symbolic link that the name itself is.
  enum class Links { kFollow, kRefuse };

  // Opening a file that is open closes it first.
  void Open(Links links = Links::kFollow) { EndRunOn(TryOpen(links)); }  // open for reading
  [[nodiscard]] int TryOpen(Links links = Links::kFollow);
  void Create();  // create, or empty an existing file in place
  // Creates the file afresh for writing, with exactly the permission bits
  // `permissions` (the file-mode mask aside). Fails when anything stands
  // under the name already, a link included: nothing is written through
  // another name of a file.
  void CreateNew(unsigned permissions);
  void Append();  // open for writing at the end, first cutting the file at a
                  // Ctrl-Z in its last 128 bytes
  // Writes out the buffer and closes the file, also when that fails; 103
  // when not open.
  void Close() { EndRunOn(TryClose()); }
  [[nodiscard]] int TryClose();
  // The file must be closed.
  void Remove() { EndRunOn(TryRemove()); }
  [[nodiscard]] int TryRemove();

  // Reads one line: its characters up to CR, LF, Ctrl-Z or the end of the
  // data, at most `capacity` of them; the rest of the line up to and
  // including the CR and one LF after it (or the LF alone) is skipped. At
  // the end it gives an empty text.
  std::string ReadLine(std::size_t capacity = 255);
  // The same into `line`, whose storage is used again: no allocation per
  // line when lines are copied one by one.
  void ReadLineInto(std::string& line, std::size_t capacity = 255);
  // Reads the next piece of a line of any length into `piece`: at most
  // `most` of its characters. True when the piece ends the line (whose end is
  // then skipped as ReadLine skips it), false when more of the line follows.
  // A line is so copied in pieces, whatever its length.
  bool ReadPiece(std::string& piece, std::size_t most);
  // The line end to write for the line whose end was read last, so that a
  // copied line keeps its own: LF for a line that ended with a LF alone,
  // else CR LF (the board's, also for a CR alone and a last line without
  // an end).
  std::string_view line_end() const { return line_end_; }
  // Reads on in pieces of up to kTextPieceSize through `rules`: `text` is
  // what copying the lines one by one would write for them (see LineText),
  // in the file's buffer or in `scratch`, valid until the next read. False
  // once the text is at its end (`text` then ends its last line, if that
  // had no line end); a file so read is copied whole by a loop that writes
  // `text` while this holds and once more after.
  bool ReadText(LineText& rules, std::string& scratch, std::string_view& text);
  // Reads on to the end of the next line, as ReadLine reads lines, in
  // pieces of up to kTextPieceSize: `start` is where the line began, `head`
  // its first characters, at most `capacity` of them, viewed where they lie
  // in the buffer (in `scratch` for a line that crosses a piece's end),
  // valid until the next read. No line is copied, and the Ctrl-Z that ends
  // the text is looked for once a piece: a scan over millions of lines goes
  // at the speed of memory. False at the end of the text, where Eof() holds
  // and nothing is read.
  bool NextLine(std::size_t capacity, std::string& scratch, std::string_view& head,
                std::int64_t& start);
  // True at the end of the data and before a Ctrl-Z.
  bool Eof();
  // Reads on in pieces of up to kTextPieceSize, the bytes as they lie: no
  // line rules, no Ctrl-Z looked for (os/dated_line_search.h takes them so).
  // `piece` lies in the file's buffer, valid until the next read. False at
  // the end of the data.
  bool NextPiece(std::string_view& piece);
  // Where the line before the line that begins at `line_start` begins, by
  // the line rules; -1 when that line is the file's first. Reads back from
  // there as far as that line goes, apart from the buffer: the place of the
  // next read stays.
  std::int64_t StartOfLineBefore(std::int64_t line_start);
  // Where the next read of a file open for reading starts, from the start
  // of the file; Seek goes back (or on) there.
  std::int64_t Tell() const { return static_cast<std::int64_t>(fill_offset_) + pos_; }
  void Seek(std::int64_t offset);
  // At the end of the text: how much of the file reading it took in. Up to
  // where the reading stopped, or, when a Ctrl-Z ended the text, the whole
  // file as it is now (what follows the Ctrl-Z is never text).
  std::int64_t TextExtent();

  void Write(std::string_view text);
  void WriteLine(std::string_view text);  // text, then CR LF
  // The CRC-32C and the number of the bytes written out since the file was
  // opened (what is still buffered aside): after a Sync, of everything
  // written.
  std::uint32_t written_checksum() const { return written_crc_.value(); }
  std::int64_t written_size() const { return static_cast<std::int64_t>(written_); }
  // Writes out the buffer and makes the file durable (fsync).
  void Sync() { EndRunOn(TrySync()); }
  [[nodiscard]] int TrySync();

  // Reads one line of a file that the sysop writes with an editor of today
  // into `line`: as ReadLine does, but a LF alone ends the line too (a CR
  // before it goes with it). A failed read leaves `line` empty.
  [[nodiscard]] int TryReadEditedLine(std::string& line, std::size_t capacity);

 private:
  enum class OpenMode { kClosed, kRead, kWrite };

  // The private helpers give 0 or the DOS number of the failure; a reader
  // that gives something else sets `error` instead, and is not called again
  // once it has.
  int CheckOpen(OpenMode wanted) const;
  enum class Start { kAtStart, kAtEnd };
  int OpenFile(int flags, OpenMode open_mode, Start start = Start::kAtStart,
               unsigned permissions = 0666);
  bool Fill(int& error);  // false at the end of the data
  // Reads on up to the end of the line, the CR or a Ctrl-Z, appending at most
  // `room` characters to `line`. True when it stopped at the end of the line.
  bool ReadUpTo(std::string& line, std::size_t room, int& error);
  int TryReadLineInto(std::string& line, std::size_t capacity);
  int FlushBuffer();
  int PeekByte(int& error);  // -1 at the end
  // Where in the buffer the next `byte` stands from the read position on
  // (end_ when it is not there), through `kept`, the place found last.
  std::size_t NextInBuffer(char byte, std::size_t& kept) const;
  // Where the text ends in the buffer: the first Ctrl-Z from pos_ on, else
  // end_; looked for once a fill.
  std::size_t TextEndInBuffer();
  // After a line that ended at a CR: a LF right after it is the CR's.
  void SkipLfAfterCr(int& error);
  // Writes `text` then `line_end` as one piece, whole or not at all.
  int Put(std::string_view text, std::string_view line_end);
  // Writes bytes at the end of the file; on a failure the file is cut back
  // to what it held before.
  int WriteOut(const char* data, std::size_t size);
  int CutAtCtrlZ();  // Append's preparation
  // Writes out the buffer and closes the descriptor, whatever fails; gives
  // the DOS number of the first failure, else 0.
  int CloseFile();
  // The host path of the file's name; false for a board path with a drive
  // letter, which names no host file.
  bool MapName(std::string& host_path) const;

  Platform& platform_;
  std::string name_;
  bool host_named_ = false;  // `name_` is a host path
  std::string host_path_;
  UniqueFd fd_;
  OpenMode mode_ = OpenMode::kClosed;
  PageBuffer buffer_;
  std::size_t pos_ = 0;    // next byte to read
  std::size_t end_ = 0;    // bytes in the buffer
  bool at_end_ = false;    // no more data from the fd
  off_t fill_offset_ = 0;  // where in the file the buffer's data starts
  off_t written_ = 0;      // end of what has been written to the file
  off_t handed_ = 0;       // written out up to here: given to the disk
  Crc32c written_crc_;     // of what WriteOut wrote
  EarlySync early_sync_;   // a large file is synced in steps as it is written
  std::string_view line_end_ = "\r\n";
  static constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
  std::size_t next_cr_ = kUnknown, next_lf_ = kUnknown;  // see NextInBuffer
  std::size_t text_end_ = kUnknown;                      // see TextEndInBuffer
};

}  // namespace tavrimex
