/*
 * Raises a real SIGWINCH to check the flag and the restored handler.
 */
#include "screen/resize_signal.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace tavrimex {
namespace {

TEST(ResizeSignalTest, AResizeIsTakenOnceAndTheOldHandlerComesBack) {
  struct sigaction before {};
  ::sigaction(SIGWINCH, nullptr, &before);
  {
    ResizeSignal resize;
    EXPECT_FALSE(resize.TakeResized());
    ::raise(SIGWINCH);
    // raise returns only after the handler has run in this thread, so the flag is already set.
    EXPECT_TRUE(resize.TakeResized());
    EXPECT_FALSE(resize.TakeResized());
  }
  struct sigaction after {};
  ::sigaction(SIGWINCH, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace tavrimex
