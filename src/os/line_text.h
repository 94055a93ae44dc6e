#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrimex {

// The line rules of a text file applied to its bytes in pieces of any size:
// what copying the text line by line (each line's characters up to its CR,
// a LF alone, a Ctrl-Z or the end of the data, then its own line end: the
// LF alone stays, every other end is CR LF; the CR and one LF after it
// skipped) would write, found in bulk. A caller log so goes from file to
// file in pieces of a megabyte, not millions of lines, byte for byte as
// the line-by-line copy writes it. A piece may end anywhere, within a line
// or between a CR and its LF.
// The first CR or LF in [begin, end), or `end`: where a line's characters
// end. Sixteen bytes a step, as a caller log has millions of short lines.
const char* FindLineEnd(const char* begin, const char* end);

class LineText {
 public:
  static constexpr char kCtrlZ = 26;

  // Takes the next piece of the text. Gives the bytes to write for it: a
  // part of `piece` itself where the rules leave it as it is (the usual
  // case: every CR followed by its LF), else `scratch`, filled anew. A Ctrl-Z ends the
  // text; `ended()` then holds and the rest of the piece is not text.
  std::string_view Take(std::string_view piece, std::string& scratch);
  // The end of the data: what ends a last line without a line end ("" or
  // CR LF).
  std::string_view Finish();

  bool ended() const { return ended_; }
  // Where in the last piece taken the text ended: its Ctrl-Z.
  std::size_t ended_at() const { return ended_at_; }
  // Lines begun so far: the count that stepping once a line gives.
  std::uint64_t lines() const { return lines_; }

 private:
  std::string_view Rewrite(std::string_view span, std::string& scratch);

  bool skip_lf_ = false;  // a CR ended the last piece: a LF that follows is its
  bool open_ = false;     // a line is begun and not yet ended
  bool ended_ = false;
  std::size_t ended_at_ = 0;
  std::uint64_t lines_ = 0;
};

}  // namespace tavrimex
