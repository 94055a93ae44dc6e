#include "os/folder_lock.h"

#include <gtest/gtest.h>

#include "test_run.h"

namespace tavrimex {
namespace {

using testing::ScratchDir;
using testing::WriteFile;

struct Stop {};

TEST(FolderLockTest, ASecondHolderWaitsItsTurn) {
  ScratchDir dir;
  FolderLock first;
  ASSERT_EQ(first.Acquire(dir.path(), nullptr), 0);
  ASSERT_TRUE(first.held());

  FolderLock second;
  int waits = 0;
  // The first holder lets go while the second one waits.
  const int error = second.Acquire(dir.path(), [&] {
    if (++waits == 3) first.Release();
  });
  EXPECT_EQ(error, 0);
  EXPECT_EQ(waits, 3);
  EXPECT_TRUE(second.held());
  EXPECT_FALSE(first.held());
}

TEST(FolderLockTest, TheWaitCanBeEndedAndTheLockGoesWithItsObject) {
  ScratchDir dir;
  {
    FolderLock holder;
    ASSERT_EQ(holder.Acquire(dir.path(), nullptr), 0);
    FolderLock waiter;
    EXPECT_THROW(waiter.Acquire(dir.path(), [] { throw Stop{}; }), Stop);
    EXPECT_FALSE(waiter.held());
  }
  FolderLock later;
  int waits = 0;
  EXPECT_EQ(later.Acquire(dir.path(), [&] { ++waits; }), 0);
  EXPECT_EQ(waits, 0);
}

TEST(FolderLockTest, AFolderThatCannotBeOpenedGivesItsNumber) {
  ScratchDir dir;
  WriteFile(dir / "file", "x");
  FolderLock lock;
  EXPECT_EQ(lock.Acquire(dir / "missing", nullptr), 2);
  EXPECT_EQ(lock.Acquire(dir / "missing/deeper", nullptr), 3);
  EXPECT_EQ(lock.Acquire(dir / "file", nullptr), 3);  // not a folder
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace tavrimex
