#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavrimex {

// What a terminal answered to the start-up queries: the cursor position
// report (ESC[row;colR) to ESC[6n, and the device attributes (ESC[?...c) to
// ESC[c. Terminals answer in order, so the attributes coming in means no
// position report is still on its way.
struct TerminalAnswers {
  struct Position {
    int row = 0, column = 0;
  };
  std::optional<Position> position;
  bool attributes = false;
};

// Tells the answers apart from the keys typed meanwhile, byte by byte as
// the terminal's input comes. Each answer is taken once (a later ESC[1;5R
// is the key F3 with Ctrl); every other byte, escape sequences of keys
// included, is kept in the order it came.
class AnswerScanner {
 public:
  void Feed(char byte);
  void Feed(std::string_view bytes) {
    for (char b : bytes) Feed(b);
  }
  const TerminalAnswers& answers() const { return answers_; }
  // The questions are asked again: the next answers are taken as theirs.
  void ExpectAnswers() { answers_ = {}; }
  // Nothing more is due from the terminal.
  bool done() const { return answers_.attributes; }
  // The input so far ends inside an escape sequence.
  bool in_sequence() const { return !sequence_.empty(); }
  // Forgets a sequence that will not be finished any more.
  void DropUnfinished() { sequence_.clear(); }
  // The keys kept so far; taking them empties the store.
  std::string TakeKept() { return std::exchange(kept_, {}); }

 private:
  void Finished(char final_byte);

  TerminalAnswers answers_;
  std::string sequence_;  // an escape sequence not yet complete
  std::string kept_;
};

}  // namespace tavrimex
