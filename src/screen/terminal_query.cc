/*
 * Sorts terminal input byte by byte: ordinary bytes go straight to kept_, while an escape sequence
 * gathers in sequence_ until a byte ends or breaks it. Finished records an answer or moves the
 * sequence whole to kept_. The state lasts between calls, so an answer may arrive in pieces.
 */
#include "screen/terminal_query.h"

#include <charconv>

namespace tavrimex {
namespace {

constexpr char kEscape = '\x1b';

bool IsParameter(char b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(char b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(char b) { return b >= 0x40 && b <= 0x7E; }

// "row;col" with both numbers from 1 on.
std::optional<TerminalAnswers::Position> ParsePosition(std::string_view params) {
  const std::size_t semi = params.find(';');
  if (semi == std::string_view::npos) return std::nullopt;
  TerminalAnswers::Position p;
  const std::string_view row = params.substr(0, semi), column = params.substr(semi + 1);
  auto [r_end, r_ec] = std::from_chars(row.data(), row.data() + row.size(), p.row);
  auto [c_end, c_ec] = std::from_chars(column.data(), column.data() + column.size(), p.column);
  // The end pointers catch leftovers: in "5;1;2" the column stops at the second ';', so the report
  // is refused. Empty or overflowing numbers set the error code.
  if (r_ec != std::errc() || c_ec != std::errc() || r_end != row.data() + row.size() ||
      c_end != column.data() + column.size() || p.row < 1 || p.column < 1) {
    return std::nullopt;
  }
  return p;
}

}  // namespace

void AnswerScanner::Feed(char byte) {
  if (sequence_.empty()) {
    if (byte == kEscape) {
      sequence_ = byte;
    } else {
      kept_ += byte;
    }
    return;
  }
  if (sequence_.size() == 1 && byte != '[') {  // not a control sequence
    kept_ += sequence_;
    sequence_.clear();
    // sequence_ is empty by now, so this goes one level deep; a second ESC starts a new sequence.
    Feed(byte);
    return;
  }
  if (sequence_.size() == 1) {
    sequence_ += byte;
    return;
  }
  const bool intermediates = IsIntermediate(sequence_.back());
  if ((IsParameter(byte) && !intermediates) || IsIntermediate(byte)) {
    sequence_ += byte;
  } else if (IsFinal(byte)) {
    Finished(byte);
  } else {  // broken off: what came so far was not an answer
    kept_ += sequence_;
    sequence_.clear();
    Feed(byte);
  }
}

void AnswerScanner::Finished(char final_byte) {
  // Skips ESC and '['; the view points into sequence_, so it is used before the clear.
  const std::string_view params = std::string_view(sequence_).substr(2);
  bool answer = false;
  // A malformed report leaves the position empty, so a later valid one can still fill it.
  if (final_byte == 'R' && !answers_.position && !answers_.attributes) {
    answers_.position = ParsePosition(params);
    answer = answers_.position.has_value();
  } else if (final_byte == 'c' && !answers_.attributes && !params.empty() && params[0] == '?') {
    answers_.attributes = answer = true;
  }
  if (!answer) kept_ += sequence_ + final_byte;
  sequence_.clear();
}

}  // namespace tavrimex
