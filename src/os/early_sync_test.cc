#include "os/early_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace tavrimex {
namespace {

// A stand-in for fdatasync: counts its calls, takes its time, and fails
// with `error` unless it is 0.
std::atomic<int> calls{0};
std::atomic<int> error{0};
std::atomic<bool> finished{false};

int FakeSync(int) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ++calls;
  finished = true;
  if (error == 0) return 0;
  errno = error;
  return -1;
}

void Reset(int fails_with) {
  calls = 0;
  error = fails_with;
  finished = false;
}

constexpr off_t kEvery = EarlySync::kEvery;

// Nothing is synced before a step's worth is written; then one sync at a
// time, and Stop waits for the one under way.
TEST(EarlySyncTest, OneSyncAStepAndStopWaitsForIt) {
  Reset(0);
  EarlySync early(FakeSync);
  early.Written(3, kEvery - 1);
  EXPECT_EQ(early.Stop(), 0);
  EXPECT_EQ(calls, 0);

  early.Written(3, kEvery);
  early.Written(3, 2 * kEvery);  // the first is still under way: not asked
  EXPECT_EQ(early.Stop(), 0);
  EXPECT_TRUE(finished);
  EXPECT_EQ(calls, 1);
  // After a Stop the steps count from the start again.
  early.Written(3, kEvery);
  EXPECT_EQ(early.Stop(), 0);
  EXPECT_EQ(calls, 2);
}

// A failed early sync is given by Stop once, whatever later syncs give.
TEST(EarlySyncTest, AFailureIsGivenByStop) {
  for (const int fails_with : {EIO, ENOSPC}) {
    Reset(fails_with);
    EarlySync early(FakeSync);
    early.Written(3, kEvery);
    EXPECT_EQ(early.Stop(), fails_with);
    EXPECT_EQ(early.Stop(), 0);
  }
  // Files with nothing to make durable are no failure.
  Reset(EINVAL);
  EarlySync early(FakeSync);
  early.Written(3, kEvery);
  EXPECT_EQ(early.Stop(), 0);
}

// The destructor waits for a sync under way.
TEST(EarlySyncTest, NoSyncOutlivesIt) {
  Reset(0);
  {
    EarlySync early(FakeSync);
    early.Written(3, kEvery);
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace tavrimex
