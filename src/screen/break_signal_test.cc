/*
 * Raises real signals in the test process and checks that they end up as a flag, that each is
 * taken once, and that the former handlers return. The flush is tried on a pseudo-terminal.
 */
#include "screen/break_signal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include "os/unique_fd.h"

namespace tavrimex {
namespace {

volatile sig_atomic_t earlier_handler_ran = 0;
void EarlierHandler(int) { earlier_handler_ran = 1; }

TEST(SignalBreak, EachBreakSignalOnlySetsTheFlag) {
  SignalBreak brk(-1);
  EXPECT_FALSE(brk.TakeBreak());
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    ASSERT_EQ(raise(sig), 0);  // the test would end here without the handler
    EXPECT_TRUE(brk.TakeBreak()) << sig;
    EXPECT_EQ(brk.TakenSignal(), sig);
    EXPECT_FALSE(brk.TakeBreak()) << "taken once: " << sig;
  }
  brk.DiscardTypeAhead();  // no terminal: nothing to do
}

TEST(SignalBreak, TheEarlierHandlersComeBack) {
  struct sigaction mine {
  }, before{};
  mine.sa_handler = EarlierHandler;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGTERM, &mine, &before);
  {
    SignalBreak brk(-1);
    raise(SIGTERM);
    EXPECT_TRUE(brk.TakeBreak());
    EXPECT_FALSE(earlier_handler_ran);
  }
  // The inner object is gone, so this second SIGTERM reaches EarlierHandler, which the first one
  // did not.
  raise(SIGTERM);
  EXPECT_TRUE(earlier_handler_ran);
  sigaction(SIGTERM, &before, nullptr);
}

TEST(SignalBreak, DiscardTypeAheadEmptiesTheTerminalsInput) {
  int master_fd = -1, slave_fd = -1;
  ASSERT_EQ(openpty(&master_fd, &slave_fd, nullptr, nullptr, nullptr), 0);
  UniqueFd master(master_fd), slave(slave_fd);
  // The slave still edits by line, so poll reports input only once the line feed, the twelfth
  // byte, has arrived.
  ASSERT_EQ(write(master.get(), "typed ahead\n", 12), 12);
  pollfd p{slave.get(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  SignalBreak brk(slave.get());
  // The slave is not this process's controlling terminal, so MayChangeTerminal gets ENOTTY and
  // allows the flush.
  brk.DiscardTypeAhead();
  EXPECT_EQ(poll(&p, 1, 50), 0);
}

}  // namespace
}  // namespace tavrimex
