#include "screen/answer_reader.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "os/unique_fd.h"

namespace tavrimex {
namespace {

// A pseudo-terminal in the run's modes: the test types on `master`, the
// reader reads `slave`.
class AnswerReaderTest : public ::testing::Test {
 protected:
  AnswerReaderTest() {
    int m = -1, s = -1;
    EXPECT_EQ(openpty(&m, &s, nullptr, nullptr, nullptr), 0);
    master.reset(m);
    slave.reset(s);
    termios modes{};
    tcgetattr(slave.get(), &modes);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(slave.get(), TCSANOW, &modes);
  }

  // Types and waits until the keys have reached the terminal's input.
  void Type(const std::string& keys) {
    int before = 0, now = 0;
    ioctl(slave.get(), FIONREAD, &before);
    ASSERT_EQ(write(master.get(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    for (int tries = 0; tries < 1000; ++tries) {
      ioctl(slave.get(), FIONREAD, &now);
      if (now >= before + static_cast<int>(keys.size())) return;
      usleep(1000);
    }
    FAIL() << "the keys did not arrive";
  }
  // What the terminal's input holds for the shell.
  std::string Left() {
    std::string left;
    char buffer[256];
    pollfd p{slave.get(), POLLIN, 0};
    while (poll(&p, 1, 20) == 1) {
      const ssize_t n = read(slave.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      left.append(buffer, static_cast<std::size_t>(n));
    }
    return left;
  }
  // Whether this process may put input back into the terminal (only into
  // its controlling terminal, unless privileged, and not where the system
  // turned it off).
  bool PutBackAllowed() {
    char probe = 'z';
    if (ioctl(slave.get(), TIOCSTI, &probe) != 0) return false;
    return Left() == "z";
  }

  UniqueFd master, slave;
};

TEST_F(AnswerReaderTest, AnswersAreTakenOutAndTheKeysKeptInOrder) {
  const bool put_back = PutBackAllowed();
  struct Case {
    std::string in_time, late;  // typed before the question, and after the wait
    bool position;
  };
  for (const Case& k : {Case{"ab\x1b[5;7R\x1b[?6ccd", "", true},
                        {"ab", "\x1b[5;7R\x1b[?62;22ccd", false},  // a slow link
                        {"ab", "\x1b[5;7R\x1b[?6", false}}) {      // never finished
    SCOPED_TRACE(k.in_time + k.late);
    if (!k.in_time.empty()) Type(k.in_time);
    AnswerReader reader(slave.get());
    const auto position = reader.AskCursorPosition();
    EXPECT_EQ(position.has_value(), k.position);
    if (position) {
      EXPECT_EQ(position->row, 5);
      EXPECT_EQ(position->column, 7);
    }
    if (!k.late.empty()) Type(k.late);
    reader.ReadLateAnswers();
    Type("e");  // typed after the answers: never read by the reader
    const bool done = reader.PutBackKeys();
    EXPECT_EQ(done, put_back);
    const std::string left = Left();
    EXPECT_EQ(left.find('\x1b'), std::string::npos) << left;
    if (put_back) {
      EXPECT_EQ(left, k.late.empty() || k.late.back() == 'd' ? "abcde" : "abe");
    } else {
      EXPECT_EQ(left, k.late.empty() || k.late.back() == 'd' ? "cde" : "e");
    }
  }
}

TEST_F(AnswerReaderTest, ABreakDropsTheKeysReadOnTheWay) {
  Type("ab");
  AnswerReader reader(slave.get());
  EXPECT_FALSE(reader.AskCursorPosition());
  Type("\x1b[9;9R\x1b[?6c");
  reader.ReadLateAnswers();
  reader.DropKeys();
  EXPECT_TRUE(reader.PutBackKeys());
  EXPECT_EQ(Left(), "");
}

}  // namespace
}  // namespace tavrimex
