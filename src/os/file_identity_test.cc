/*
 * Builds small folders with hard links, symbolic links and names differing in case, and checks
 * what is said of each name. Identity has to follow the file and not its path or content, while
 * the check for a plain file has to judge the entry itself.
 */
#include "os/file_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "test_run.h"

namespace tavrimex {
namespace {

using test::MakeDir;
using test::ScratchDir;
using test::WriteFile;

TEST(FileIdentityTest, NamesOfOneFileShareItsIdentity) {
  ScratchDir dir;
  WriteFile(dir / "log", "x");
  WriteFile(dir / "other", "x");
  ASSERT_EQ(::link((dir / "log").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(::symlink("log", (dir / "soft").c_str()), 0);
  const auto log = IdentityOf(dir / "log");
  ASSERT_TRUE(log);
  EXPECT_EQ(IdentityOf(dir / "hard"), log);
  EXPECT_EQ(IdentityOf(dir / "soft"), log);
  EXPECT_EQ(IdentityOf(dir / "./log"), log);
  // Same content as the log, but a file of its own.
  EXPECT_NE(IdentityOf(dir / "other"), log);
  EXPECT_FALSE(IdentityOf(dir / "missing"));

  EXPECT_TRUE(IsPlainFileEntry(dir / "log"));
  EXPECT_TRUE(IsPlainFileEntry(dir / "hard"));
  // The link leads to a regular file, but lstat sees the link.
  EXPECT_FALSE(IsPlainFileEntry(dir / "soft"));
  EXPECT_FALSE(IsPlainFileEntry(dir.path()));
  EXPECT_FALSE(IsPlainFileEntry(dir / "missing"));
}

TEST(FileIdentityTest, PermissionBitsAndNamesByPrefix) {
  ScratchDir dir;
  WriteFile(dir / "CALLER1", "");
  ::chmod((dir / "CALLER1").c_str(), 0640);
  EXPECT_EQ(PermissionBitsOf(dir / "CALLER1"), 0640u);
  EXPECT_FALSE(PermissionBitsOf(dir / "missing"));

  MakeDir(dir / "board");
  WriteFile(dir / "board/0295c001.zip", "a");
  WriteFile(dir / "board/0295C001", "b");
  WriteFile(dir / "board/0295C002.zip", "c");
  // Both spellings of C001 match; "0295C002.zip" differs in the prefix's last character.
  const auto found = IdentitiesByPrefix(dir / "board", "0295C001");
  EXPECT_EQ(found.size(), 2u);
  for (const char* name : {"board/0295c001.zip", "board/0295C001"}) {
    // Searched for rather than compared by place, as readdir promises no order.
    EXPECT_NE(std::find(found.begin(), found.end(), *IdentityOf(dir / name)), found.end()) << name;
  }
  EXPECT_TRUE(IdentitiesByPrefix(dir / "missing", "0295C001").empty());
}

}  // namespace
}  // namespace tavrimex
