#include "screen/answer_reader.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "screen/terminal_renderer.h"

namespace tavrimex {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Waits up to `wait_ms` for input; true when there is some.
bool InputWaits(int fd, std::int64_t wait_ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&p, 1, static_cast<int>(wait_ms < 0 ? 0 : wait_ms));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (p.revents & POLLIN);
  }
}

}  // namespace

bool AnswerReader::PutBack(std::string_view keys) {
  for (char key : keys) {
    if (::ioctl(tty_, TIOCSTI, &key) != 0) return false;
  }
  return true;
}

std::optional<TerminalAnswers::Position> AnswerReader::AskCursorPosition() {
  scanner_.ExpectAnswers();
  WriteAll(tty_, "\x1b[6n\x1b[c");
  asked_at_ = MonotonicMilliseconds();
  ReadUntil(asked_at_ + kAnswerWait);
  const TerminalAnswers& answers = scanner_.answers();
  late_ = !answers.position && !answers.attributes;
  answered_ = answers.position.has_value();
  // A terminal that gave its position but no attributes has no more to say.
  return answers.position;
}

std::optional<TerminalAnswers::Position> AnswerReader::AskCursorPositionAgain() {
  if (!answered_) return std::nullopt;
  return AskCursorPosition();
}

void AnswerReader::ReadLateAnswers() {
  if (!late_) return;
  late_ = false;
  ReadUntil(asked_at_ + kLateAnswerWait);
  if (scanner_.in_sequence()) ReadUntil(MonotonicMilliseconds() + kAnswerEndWait);
  // Part of an answer, most likely: it must not reach the shell.
  if (!scanner_.done()) scanner_.DropUnfinished();
}

// Byte by byte, so that nothing after the last answer is taken.
void AnswerReader::ReadUntil(std::int64_t deadline) {
  while (!scanner_.done()) {
    if (!InputWaits(tty_, deadline - MonotonicMilliseconds())) return;
    char byte;
    const ssize_t n = ::read(tty_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    scanner_.Feed(byte);
  }
}

bool AnswerReader::PutBackKeys() {
  const std::string keys = scanner_.TakeKept();
  if (keys.empty()) return true;
  // The first key tells whether the system allows it, before anything else
  // is read: where it refuses, the keys still in the terminal stay there.
  if (!PutBack(keys.substr(0, 1))) return false;
  // What came after the keys goes back behind them, so the order stays:
  // the input is now that, then the first key, which is read away again.
  std::string after;
  char buffer[256];
  while (InputWaits(tty_, 0)) {
    const ssize_t n = ::read(tty_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    after.append(buffer, static_cast<std::size_t>(n));
  }
  if (!after.empty()) after.pop_back();
  scanner_.Feed(after);
  return PutBack(keys + scanner_.TakeKept());
}

void AnswerReader::DropKeys() { scanner_.TakeKept(); }

}  // namespace tavrimex
