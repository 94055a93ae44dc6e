/*
 * Runs the prefix comparison over pairs of contents written afresh for each case, then over
 * missing files and a link.
 */
#include "os/file_compare.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "test_run.h"

namespace tavrimex {
namespace {

using test::WriteFile;

TEST(FileCompareTest, PrefixByteForByte) {
  test::ScratchDir dir;
  // Longer than one 65536-byte piece: three full ones and 3392 bytes, so an added "x" is only met
  // in the fourth.
  const std::string big(200000, 'b');
  const struct {
    std::string prefix, whole;
    bool expected;
  } cases[] = {
      {"", "", true},
      {"", "x", true},
      {"abc\r\n", "abc\r\n", true},
      {"abc\r\n", "abc\r\ndef\r\n", true},
      {big, big + "tail", true},
      {"abc\r\n", "abc", false},  // cut before its line end
      {"abc\r\n", "abd\r\n", false},
      {big + "x", big, false},
      {big + "x", big + "y", false},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "copy", c.prefix);
    WriteFile(dir / "log", c.whole);
    const PrefixTest test = IsPrefixOfFile(dir / "copy", dir / "log");
    EXPECT_EQ(test.error, 0);
    EXPECT_EQ(test.prefix, c.expected) << c.prefix.size() << " " << c.whole.size();
  }
  EXPECT_EQ(IsPrefixOfFile(dir / "missing", dir / "log").error, 2);
  EXPECT_EQ(IsPrefixOfFile(dir / "copy", dir / "missing").error, 2);
  ASSERT_EQ(::symlink("log", (dir / "link").c_str()), 0);
  // The link leads to the very file it is compared with, so following it would give error 0 and a
  // match.
  EXPECT_NE(IsPrefixOfFile(dir / "link", dir / "log").error, 0);
}

}  // namespace
}  // namespace tavrimex
