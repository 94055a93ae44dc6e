/*
 * Checks the number given for an errno, first without a path and then for ENOENT with paths in a
 * scratch folder, where the answer depends on what is on the disk.
 */
#include "os/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "test_run.h"

namespace tavrimex {
namespace {

using test::ScratchDir;

TEST(DosErrorTest, ErrnoValuesMapToTheirNumbers) {
  const struct {
    int error;
    int dos;
  } cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},   {ENFILE, 4},  {EACCES, 5},
      {EPERM, 5},  {EISDIR, 5},  {ENOSPC, 101}, {EFBIG, 101}, {EROFS, 150},
      {EIO, 162},  {ELOOP, 162}, {EINVAL, 162}, {0, 162},
  };
  // Without a path no folder can be missing, so ENOENT gives 2 here.
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.error), c.dos) << c.error;
}

TEST(DosErrorTest, MissingFileIsTwoAndMissingFolderOnTheWayIsThree) {
  ScratchDir dir;
  EXPECT_EQ(DosErrorFromErrno(ENOENT, dir / "NOFILE"), 2);
  EXPECT_EQ(DosErrorFromErrno(ENOENT, dir / "NODIR/NOFILE"), 3);
  // The trailing slash is dropped first, so the folder asked about is the scratch folder itself,
  // which exists.
  EXPECT_EQ(DosErrorFromErrno(ENOENT, dir / "NODIR/"), 2);
  EXPECT_EQ(DosErrorFromErrno(ENOENT, "/NOFILE-AT-THE-ROOT"), 2);
}

}  // namespace
}  // namespace tavrimex
