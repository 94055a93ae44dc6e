#include "os/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::MakeDir;
using test::ScratchDir;
using test::WriteFile;

struct Stop {};
constexpr std::chrono::hours kLong(1);

TEST(FolderLockTest, ASecondHolderWaitsItsTurn) {
  ScratchDir dir;
  const std::string lock_file = dir / "TAVRIMEX.LCK";
  FolderLock first;
  ASSERT_EQ(first.Acquire(lock_file, kLong, nullptr), 0);
  ASSERT_TRUE(first.held());

  // Another description in the same process waits too: the lock is not the
  // process's but the open file's.
  FolderLock second;
  int waits = 0;
  // The first holder lets go while the second one waits.
  const int error = second.Acquire(lock_file, kLong, [&](const FolderLock::Waiting&) {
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
  test::LockHeldElsewhere other(lock_file);
  FolderLock mine;
  int waits = 0;
  EXPECT_EQ(mine.Acquire(lock_file, kLong,
                         [&](const FolderLock::Waiting&) {
                           if (++waits == 4) other.Release();
                         }),
            0);
  EXPECT_EQ(waits, 4);
}

TEST(FolderLockTest, TheWaitCanBeEndedAndTheLockGoesWithItsObject) {
  ScratchDir dir;
  const std::string lock_file = dir / "TAVRIMEX.LCK";
  {
    FolderLock holder;
    ASSERT_EQ(holder.Acquire(lock_file, kLong, nullptr), 0);
    FolderLock waiter;
    EXPECT_THROW(waiter.Acquire(lock_file, kLong, [](const FolderLock::Waiting&) { throw Stop{}; }),
                 Stop);
    EXPECT_FALSE(waiter.held());
  }
  FolderLock later;
  int waits = 0;
  EXPECT_EQ(later.Acquire(lock_file, kLong, [&](const FolderLock::Waiting&) { ++waits; }), 0);
  EXPECT_EQ(waits, 0);
}

TEST(FolderLockTest, ALockFileThatCannotBeOpenedOrIsNoPlainFileGivesANumber) {
  ScratchDir dir;
  WriteFile(dir / "file", "x");
  MakeDir(dir / "folder");
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  FolderLock lock;
  EXPECT_EQ(lock.Acquire(dir / "missing/TAVRIMEX.LCK", kLong, nullptr), 3);
  EXPECT_EQ(lock.Acquire(dir / "file/TAVRIMEX.LCK", kLong, nullptr), 3);  // not a folder
  EXPECT_EQ(lock.Acquire(dir / "folder", kLong, nullptr), 5);
  EXPECT_NE(lock.Acquire(dir / "link", kLong, nullptr), 0);
  EXPECT_EQ(lock.Acquire(dir / "fifo", kLong, nullptr), 5);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(test::ReadFile(dir / "file"), "x");
}

// A wait ends at its limit, telling which process holds the lock where the
// system tells it; the lock stays the holder's.
TEST(FolderLockTest, AWaitEndsAtItsLimitNamingTheHolder) {
  ScratchDir dir;
  const std::string lock_file = dir / "TAVRIMEX.LCK";
  test::LockHeldElsewhere other(lock_file);
  FolderLock waiter;
  int holder = -1;
  std::chrono::milliseconds waited{0};
  EXPECT_EQ(waiter.Acquire(lock_file, std::chrono::milliseconds(300),
                           [&](const FolderLock::Waiting& waiting) {
                             holder = waiting.holder;
                             waited = waiting.waited;
                           }),
            FolderLock::kTimedOut);
  EXPECT_FALSE(waiter.held());
  EXPECT_EQ(holder, other.pid());
  EXPECT_GE(waited.count(), 200);
}

// The content of the lock file is the journal: the holder appends to it,
// durably, reads it whole and empties it; a look from outside sees its size
// without creating the file.
TEST(FolderLockTest, TheHolderKeepsTheJournalInTheLockFile) {
  ScratchDir dir;
  const std::string lock_file = dir / "TAVRIMEX.LCK";
  std::int64_t size = -1;
  EXPECT_EQ(LockFileSize(lock_file, size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(Exists(lock_file));
  FolderLock lock;
  ASSERT_EQ(lock.Acquire(lock_file, kLong, nullptr), 0);
  ASSERT_EQ(lock.AppendContent("first\n"), 0);
  ASSERT_EQ(lock.AppendContent("second\n"), 0);
  std::string content;
  ASSERT_EQ(lock.ReadContent(content), 0);
  EXPECT_EQ(content, "first\nsecond\n");
  EXPECT_EQ(LockFileSize(lock_file, size), 0);
  EXPECT_EQ(size, 13);
  ASSERT_EQ(lock.ClearContent(), 0);
  EXPECT_EQ(test::ReadFile(lock_file), "");
  // A file system that refuses the record leaves nothing of it.
  {
    test::FileSizeLimit limit(10);
    EXPECT_EQ(lock.AppendContent(std::string(20, 'x')), 101);
  }
  EXPECT_EQ(test::ReadFile(lock_file), "");
  EXPECT_EQ(LockFileSize(dir / "missing/TAVRIMEX.LCK", size), 0);
  EXPECT_EQ(size, 0);
}

}  // namespace
}  // namespace tavrimex
