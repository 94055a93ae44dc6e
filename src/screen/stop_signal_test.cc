/*
 * Checks the stop handlers on a pseudo-terminal by reading the modes back from its slave side. The
 * fixture puts the run's modes in force first, because the StopSignals constructor only records
 * them as taken. Two tests raise SIGCONT in the test process itself; the last one stops a forked
 * child, which has its own copy of the handlers' state but shares the terminal that the parent
 * inspects.
 */
#include "screen/stop_signal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "os/unique_fd.h"

namespace tavrimex {
namespace {

bool Same(const termios& a, const termios& b) {
  // Enough to tell the two sets apart: the run's modes differ from the found ones only in ICANON
  // and ECHO, both local flags.
  return a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A terminal found in its own modes, and the run's modes for it.
class StopSignalsTest : public ::testing::Test {
 protected:
  StopSignalsTest() {
    int m = -1, s = -1;
    EXPECT_EQ(openpty(&m, &s, nullptr, nullptr, nullptr), 0);
    master.reset(m);
    slave.reset(s);
    tcgetattr(slave.get(), &found);
    run = found;
    run.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    tcsetattr(slave.get(), TCSANOW, &run);
  }
  termios Modes() {
    termios now{};
    tcgetattr(slave.get(), &now);
    return now;
  }

  UniqueFd master, slave;
  termios found{}, run{};
};

TEST_F(StopSignalsTest, AChildGetsTheModesAsFoundAndAContinueLeavesThemSo) {
  StopSignals stops(slave.get(), slave.get(), found, run);
  EXPECT_TRUE(stops.HoldsModes());
  stops.GiveBack();
  EXPECT_TRUE(Same(Modes(), found));
  EXPECT_FALSE(stops.HoldsModes());
  raise(SIGCONT);  // as after a stop while the child ran
  EXPECT_TRUE(Same(Modes(), found));
  EXPECT_TRUE(stops.TakeContinued());
  EXPECT_FALSE(stops.TakeContinued()) << "taken once";
  stops.TakeAgain();
  EXPECT_TRUE(Same(Modes(), run));
  EXPECT_TRUE(stops.HoldsModes());
}

TEST_F(StopSignalsTest, AHoldKeepsAContinueWaitingAndThePreviousHandlersComeBack) {
  struct sigaction before {};
  sigaction(SIGTSTP, nullptr, &before);
  {
    StopSignals stops(slave.get(), slave.get(), found, run);
    {
      StopSignals::Hold hold;
      // Stays pending while blocked; the end of the hold delivers it, before the next
      // TakeContinued.
      raise(SIGCONT);
      EXPECT_FALSE(stops.TakeContinued());
    }
    EXPECT_TRUE(stops.TakeContinued());
  }
  struct sigaction after {};
  sigaction(SIGTSTP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A real stop, in a child process in a process group of its own: the
// terminal is given back before it stops, and taken again when continued.
TEST_F(StopSignalsTest, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
  for (int sig : {SIGTSTP, SIGTTOU}) {
    SCOPED_TRACE(sig);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The parent stays in another group of the same session, so this group is not orphaned; in
      // an orphaned one the default action would not stop the child.
      setpgid(0, 0);
      StopSignals stops(slave.get(), slave.get(), found, run);
      // With no `below`, the stop writes just the reset and cursor sequences the parent compares.
      stops.Drawn();
      raise(sig);  // back here once continued
      const bool ok = Same(Modes(), run) && stops.TakeContinued() && stops.HoldsModes();
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(Same(Modes(), found));
    char shown[64] = {};
    pollfd p{master.get(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    const ssize_t n = read(master.get(), shown, sizeof shown - 1);
    EXPECT_EQ(std::string(shown, n > 0 ? n : 0), "\x1b[0m\x1b[?25h")
        << "colours reset, cursor shown";
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "modes not taken again";
    // The next round must start from the run's modes, whatever this child left.
    tcsetattr(slave.get(), TCSANOW, &run);
  }
}

}  // namespace
}  // namespace tavrimex
