#include "os/byte_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_run.h"

namespace tavrimex {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

class ByteFileTest : public ::testing::Test {
 protected:
  ByteFile& Open(ByteFile& file, const std::string& name, const std::string& bytes,
                 ByteFile::Access access = ByteFile::Access::kRead) {
    WriteFile(dir / name, bytes);
    EXPECT_EQ(file.Open(dir / name, access), 0);
    return file;
  }
  ScratchDir dir;
};

// The longest shared start, read piece by piece: content that repeats
// itself from piece to piece, and differs only past the first piece, at
// its last byte, or not at all.
TEST_F(ByteFileTest, SharedStartLooksPastTheFirstPiece) {
  std::string repeating;
  while (repeating.size() < 3 * 1024 * 1024 + 77) repeating += "03-01-95 (00:01) same\r\n";
  for (const std::size_t differ :
       {std::size_t(0), std::size_t(1024 * 1024 - 1), std::size_t(1024 * 1024),
        std::size_t(1536 * 1024 + 5), repeating.size() - 1, repeating.size()}) {
    std::string other = repeating;
    if (differ < other.size()) other[differ] ^= 0x20;
    ByteFile a, b;
    Open(a, "A", repeating);
    Open(b, "B", other);
    std::int64_t length = -1;
    ASSERT_EQ(SharedStart(a, b, static_cast<std::int64_t>(repeating.size()), length), 0);
    EXPECT_EQ(length, static_cast<std::int64_t>(differ));
    ASSERT_EQ(SharedStart(a, b, 100, length), 0);
    EXPECT_EQ(length, static_cast<std::int64_t>(std::min<std::size_t>(differ, 100)));
  }
  // One a start of the other: the shorter one's length.
  ByteFile a, b;
  Open(a, "A", repeating);
  Open(b, "B", repeating.substr(0, 2 * 1024 * 1024 + 3));
  std::int64_t length = -1;
  ASSERT_EQ(SharedStart(a, b, 1 << 30, length), 0);
  EXPECT_EQ(length, 2 * 1024 * 1024 + 3);
}

// Where the line that holds a byte begins, also when the line before it
// ended a piece back.
TEST_F(ByteFileTest, LineStartAtFindsTheLastLineFeedBefore) {
  const std::string long_line(1536 * 1024, 'x');
  ByteFile file;
  Open(file, "F", "ab\r\ncd\r\n" + long_line + "\r\nend");
  const struct {
    std::int64_t offset, start;
  } cases[] = {{0, 0},
               {1, 0},
               {4, 4},
               {5, 4},
               {8, 8},
               {8 + 1536 * 1024, 8},
               {8 + 1536 * 1024 + 2, 8 + 1536 * 1024 + 2},
               {8 + 1536 * 1024 + 4, 8 + 1536 * 1024 + 2}};
  for (const auto& c : cases) {
    std::int64_t start = -1;
    ASSERT_EQ(LineStartAt(file, c.offset, start), 0);
    EXPECT_EQ(start, c.start) << c.offset;
  }
}

// Appending goes on the checksum and counts the line ends; checksums of a
// range tell a file that is shorter.
TEST_F(ByteFileTest, AppendFromAndChecksums) {
  ByteFile log, copy;
  Open(log, "LOG", "old part|new\r\nlines\r\nlf\n");
  Open(copy, "COPY", "copy\r\n", ByteFile::Access::kReadWrite);
  Crc32c crc(Crc32c::Of("copy\r\n"));
  ByteFile::Appended appended;
  ASSERT_EQ(copy.AppendFrom(log, 9, crc, appended), 0);
  EXPECT_EQ(appended.bytes, 15);
  EXPECT_EQ(appended.line_ends, 3u);  // a LF alone ends a line too
  EXPECT_EQ(ReadFile(dir / "COPY"), "copy\r\nnew\r\nlines\r\nlf\n");
  EXPECT_EQ(crc.value(), Crc32c::Of("copy\r\nnew\r\nlines\r\nlf\n"));

  std::uint32_t sum = 0;
  bool whole = false;
  ASSERT_EQ(copy.Checksum(0, 6, sum, whole), 0);
  EXPECT_TRUE(whole);
  EXPECT_EQ(sum, Crc32c::Of("copy\r\n"));
  ASSERT_EQ(copy.Checksum(6, 100, sum, whole), 0);
  EXPECT_FALSE(whole);

  // A file system that takes only part of it keeps none of it.
  {
    test::FileSizeLimit limit(23);
    EXPECT_EQ(copy.AppendFrom(log, 0, crc, appended), 101);
  }
  EXPECT_EQ(ReadFile(dir / "COPY"), "copy\r\nnew\r\nlines\r\nlf\n");
  EXPECT_EQ(crc.value(), Crc32c::Of("copy\r\nnew\r\nlines\r\nlf\n"));
}

TEST_F(ByteFileTest, WriteWholeOfCopiesByteForByteFromTheStart) {
  std::string bytes;
  while (bytes.size() < 5 * 1024 * 1024) bytes += "line\r\n\x1a\n";
  ByteFile from, to;
  Open(from, "FROM", bytes);
  Open(to, "TO", "", ByteFile::Access::kReadWrite);
  std::int64_t written = 0;
  ASSERT_EQ(to.WriteWholeOf(from, written), 0);
  ASSERT_EQ(to.Sync(), 0);
  EXPECT_EQ(written, static_cast<std::int64_t>(bytes.size()));
  EXPECT_TRUE(ReadFile(dir / "TO") == bytes);
}

// After each step the caller hears where the written bytes end, and what
// it adds to the file being copied meanwhile is written too.
TEST_F(ByteFileTest, WriteWholeOfFollowsAFileThatGrowsBetweenSteps) {
  const std::string bytes(5 * 1024 * 1024, 'b');
  ByteFile from, to, grow, more;
  Open(from, "FROM", bytes);
  Open(to, "TO", "", ByteFile::Access::kReadWrite);
  Open(more, "MORE", bytes);
  ASSERT_EQ(grow.Open(dir / "FROM", ByteFile::Access::kReadWrite), 0);
  std::vector<std::int64_t> ends;
  std::int64_t written = 0;
  ASSERT_EQ(to.WriteWholeOf(from, written,
                            [&](std::int64_t end) {
                              if (ends.empty()) {
                                Crc32c crc;
                                ByteFile::Appended appended;
                                ASSERT_EQ(grow.AppendFrom(more, 0, crc, appended), 0);
                              }
                              ends.push_back(end);
                            }),
            0);
  EXPECT_EQ(written, 2 * static_cast<std::int64_t>(bytes.size()));
  EXPECT_TRUE(ReadFile(dir / "TO") == bytes + bytes);
  ASSERT_GE(ends.size(), 2u);
  EXPECT_EQ(ends.front(), 2 * 1024 * 1024);
  EXPECT_EQ(ends.back(), written);
}

// Opening never creates nor empties; a folder is refused.
TEST_F(ByteFileTest, OpenNeitherCreatesNorEmpties) {
  ByteFile file;
  EXPECT_EQ(file.Open(dir / "MISSING", ByteFile::Access::kWrite), 2);
  EXPECT_FALSE(test::Exists(dir / "MISSING"));
  Open(file, "KEPT", "kept", ByteFile::Access::kWrite);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFile(dir / "KEPT"), "kept");
  test::MakeDir(dir / "FOLDER");
  EXPECT_EQ(file.Open(dir / "FOLDER", ByteFile::Access::kRead), 5);
}

// A name is replaced as a name: a link under it is not followed.
TEST_F(ByteFileTest, RenameEntryReplacesTheNameNotWhatALinkLeadsTo) {
  WriteFile(dir / "TARGET", "keep");
  ASSERT_EQ(::symlink("TARGET", (dir / "CALLER.$$$").c_str()), 0);
  WriteFile(dir / "NEW", "new\r\n");
  ASSERT_EQ(RenameEntry(dir / "NEW", dir / "CALLER.$$$"), 0);
  EXPECT_TRUE(test::IsPlainFile(dir / "CALLER.$$$"));
  EXPECT_EQ(ReadFile(dir / "CALLER.$$$"), "new\r\n");
  EXPECT_EQ(ReadFile(dir / "TARGET"), "keep");
  EXPECT_EQ(RenameEntry(dir / "MISSING", dir / "OTHER"), 2);
  EXPECT_EQ(RemoveEntry(dir / "MISSING"), 2);
  EXPECT_EQ(CheckCreatable(dir / "NEW"), 0);
  EXPECT_FALSE(test::Exists(dir / "NEW"));
  EXPECT_NE(CheckCreatable(dir / "CALLER.$$$"), 0);
}

}  // namespace
}  // namespace tavrimex
