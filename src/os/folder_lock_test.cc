#include "os/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::MakeDir;
using test::ScratchDir;
using test::WriteFile;

struct Stop {};

TEST(FolderLockTest, ASecondHolderWaitsItsTurn) {
  ScratchDir dir;
  const std::string lock_file = dir / "TAVRIMEX.LCK";
  FolderLock first;
  ASSERT_EQ(first.Acquire(lock_file, nullptr), 0);
  ASSERT_TRUE(first.held());

  // Another description in the same process waits too: the lock is not the
  // process's but the open file's.
  FolderLock second;
  int waits = 0;
  // The first holder lets go while the second one waits.
  const int error = second.Acquire(lock_file, [&] {
    if (++waits == 3) first.Release();
  });
  EXPECT_EQ(error, 0);
  EXPECT_EQ(waits, 3);
  EXPECT_TRUE(second.held());
  EXPECT_FALSE(first.held());
  second.Release();
  EXPECT_TRUE(Exists(lock_file));  // never erased
}

TEST(FolderLockTest, AnotherProcessWaitsUntilTheHolderEnds) {
  ScratchDir dir;
  const std::string lock_file = dir / "TAVRIMEX.LCK";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    FolderLock held;
    held.Acquire(lock_file, nullptr);
    ::write(ready[1], "x", 1);
    ::usleep(200 * 1000);
    ::_exit(0);  // the lock goes with the process
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  FolderLock mine;
  int waits = 0;
  EXPECT_EQ(mine.Acquire(lock_file, [&] { ++waits; }), 0);
  EXPECT_GT(waits, 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(FolderLockTest, TheWaitCanBeEndedAndTheLockGoesWithItsObject) {
  ScratchDir dir;
  const std::string lock_file = dir / "TAVRIMEX.LCK";
  {
    FolderLock holder;
    ASSERT_EQ(holder.Acquire(lock_file, nullptr), 0);
    FolderLock waiter;
    EXPECT_THROW(waiter.Acquire(lock_file, [] { throw Stop{}; }), Stop);
    EXPECT_FALSE(waiter.held());
  }
  FolderLock later;
  int waits = 0;
  EXPECT_EQ(later.Acquire(lock_file, [&] { ++waits; }), 0);
  EXPECT_EQ(waits, 0);
}

TEST(FolderLockTest, ALockFileThatCannotBeOpenedOrIsNoPlainFileGivesANumber) {
  ScratchDir dir;
  WriteFile(dir / "file", "x");
  MakeDir(dir / "folder");
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  FolderLock lock;
  EXPECT_EQ(lock.Acquire(dir / "missing/TAVRIMEX.LCK", nullptr), 3);
  EXPECT_EQ(lock.Acquire(dir / "file/TAVRIMEX.LCK", nullptr), 3);  // not a folder
  EXPECT_EQ(lock.Acquire(dir / "folder", nullptr), 5);
  EXPECT_NE(lock.Acquire(dir / "link", nullptr), 0);
  EXPECT_EQ(lock.Acquire(dir / "fifo", nullptr), 5);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(test::ReadFile(dir / "file"), "x");
}

}  // namespace
}  // namespace tavrimex
