#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "screen/terminal_query.h"

namespace tavrimex {

// The run's own questions to the terminal and their answers, read out of
// the terminal's input so that no answer is ever left for the shell. The
// input is read byte by byte and only while an answer is due, so the keys
// typed after the last answer stay in the terminal; keys that came before
// it are read on the way and put back at the end where the system allows
// it (TIOCSTI; where it is refused they are lost).
//
// The terminal must be in the run's modes (no line editing) and the run in
// its foreground whenever one of these reads.
class AnswerReader {
 public:
  // How long the start waits for the answers, and how long after the
  // questions a late answer (a slow link) is still waited for before the
  // terminal is given back.
  static constexpr std::int64_t kAnswerWait = 300;
  static constexpr std::int64_t kLateAnswerWait = 1000;
  // A late answer whose beginning came is waited for this much longer.
  static constexpr std::int64_t kAnswerEndWait = 200;

  explicit AnswerReader(int tty) : tty_(tty) {}

  // Asks where the cursor stands (and for the device attributes, which
  // end the answers) and waits up to kAnswerWait for the answers.
  std::optional<TerminalAnswers::Position> AskCursorPosition();
  // Asks again, later in the run (after a child program or a stop), when
  // the terminal answered the first time; nothing otherwise, without
  // asking: a terminal that does not answer is not waited for twice.
  std::optional<TerminalAnswers::Position> AskCursorPositionAgain();
  // When the terminal answered nothing in time: reads its late answers
  // away, waiting until kLateAnswerWait after the questions at most. Waits
  // once: a terminal that did not answer by then is taken to answer never.
  void ReadLateAnswers();
  // Puts the keys read on the way back into the terminal's input, after
  // what it holds now; false when the system refused (they are lost). A
  // sequence still unfinished then is dropped: it may be part of an answer.
  bool PutBackKeys();
  // A break throws the keys typed ahead away: those read so far too.
  void DropKeys();

 private:
  void ReadUntil(std::int64_t deadline);
  bool PutBack(std::string_view keys);

  int tty_;
  AnswerScanner scanner_;
  std::int64_t asked_at_ = 0;
  bool late_ = false;      // nothing came in time: late answers are still awaited
  bool answered_ = false;  // the position came in time
};

}  // namespace tavrimex
