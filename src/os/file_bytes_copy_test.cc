#include "os/file_bytes_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os/text_file.h"
#include "os/unique_fd.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::ReadFile;
using test::WriteFile;

// A stand-in for copy_file_range: the kernel's own for the first `real`
// calls, then `error` (0: a copy that stops short, giving 0 at once).
struct Fake {
  int real = 0;
  int error = 0;
  int calls = 0;
};
Fake fake;

ssize_t FakeCopyRange(int in_fd, off_t* in_at, int out_fd, off_t* out_at, std::size_t size,
                      unsigned flags) {
  if (fake.calls++ < fake.real) return ::copy_file_range(in_fd, in_at, out_fd, out_at, size, flags);
  if (fake.error == 0) return 0;
  // A failing step may have written part of itself first.
  if (::pwrite(out_fd, "partial", 7, *out_at) < 0) return -1;
  errno = fake.error;
  return -1;
}

class FileBytesCopyTest : public ::testing::Test {
 protected:
  // Five steps and a bit, with bytes of every value; the out file holds a
  // head before the copy's place.
  FileBytesCopyTest() {
    for (std::size_t i = 0; i < 5 * (2u << 20) + 4321; ++i) {
      bytes += static_cast<char>((i * 7 + i / 4096) & 0xFF);
    }
    WriteFile(dir / "IN", "skipped" + bytes);
    WriteFile(dir / "OUT", "head");
  }

  BytesCopied Copy(CopyRangeCall call, InPages pages = InPages::kKeep) {
    UniqueFd in(::open((dir / "IN").c_str(), O_RDONLY));
    UniqueFd out(::open((dir / "OUT").c_str(), O_WRONLY));
    return CopyFileBytes(in.get(), 7, out.get(), 4, pages, nullptr, call);
  }

  test::ScratchDir dir;
  std::string bytes;
};

// Through the kernel, or by read and write wherever the kernel cannot copy
// (from the start or after some steps) or stops short: the same bytes.
TEST_F(FileBytesCopyTest, EveryWayCopiesTheSameBytes) {
  const struct {
    int real, error;
  } ways[] = {{0, EXDEV}, {0, ENOSYS}, {0, EINVAL}, {0, EOPNOTSUPP}, {2, EXDEV}, {0, 0}, {3, 0}};
  for (const auto& way : ways) {
    fake = {way.real, way.error};
    WriteFile(dir / "OUT", "head");
    const BytesCopied copied = Copy(FakeCopyRange);
    EXPECT_EQ(copied.error, 0) << way.real << " " << way.error;
    EXPECT_EQ(copied.copied, static_cast<off_t>(bytes.size()));
    EXPECT_TRUE(ReadFile(dir / "OUT") == "head" + bytes) << way.real << " " << way.error;
  }
  WriteFile(dir / "OUT", "head");
  const BytesCopied copied = Copy(::copy_file_range, InPages::kDrop);
  EXPECT_EQ(copied.error, 0);
  EXPECT_TRUE(ReadFile(dir / "OUT") == "head" + bytes);
}

// A failure of the copy itself ends it: what the failed step wrote is cut
// off, the steps before it stay.
TEST_F(FileBytesCopyTest, AFailedStepLeavesNothingOfItself) {
  for (const int error : {ENOSPC, EIO, EDQUOT}) {
    fake = {2, error};
    WriteFile(dir / "OUT", "head");
    const BytesCopied copied = Copy(FakeCopyRange);
    EXPECT_EQ(copied.error, error);
    EXPECT_FALSE(copied.failed_reading);
    EXPECT_EQ(copied.copied, static_cast<off_t>(2 * (2u << 20)));
    EXPECT_TRUE(ReadFile(dir / "OUT") == "head" + bytes.substr(0, 2 * (2u << 20)));
  }
}

// Where the in file cannot be read, the read is what failed.
TEST_F(FileBytesCopyTest, AFailedReadIsTheInFiles) {
  fake = {0, EXDEV};
  UniqueFd in(::open((dir / "IN").c_str(), O_WRONLY));
  UniqueFd out(::open((dir / "OUT").c_str(), O_WRONLY));
  const BytesCopied copied =
      CopyFileBytes(in.get(), 0, out.get(), 4, InPages::kKeep, nullptr, FakeCopyRange);
  EXPECT_EQ(copied.error, EBADF);
  EXPECT_TRUE(copied.failed_reading);
  EXPECT_EQ(ReadFile(dir / "OUT"), "head");
}

}  // namespace
}  // namespace tavrimex
