#include "os/file_system_sync.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/dos_error.h"
#include "test_run.h"

namespace tavrimex {
namespace {

TEST(FileSystemSyncTest, SyncsAFolderOrNamesWhyNot) {
  test::ScratchDir dir;
  test::WriteFile(dir / "file", "");
  for (auto sync : {SyncFileSystem, SyncFolder}) {
    EXPECT_EQ(sync(dir.path()), 0);
    EXPECT_EQ(sync(dir / "missing"), dos::kFileNotFound);
    EXPECT_EQ(sync(dir / "file"), dos::kPathNotFound);
  }
}

// The archive's files are found ignoring case and synced, then their folder;
// none found is told, and nothing else is opened (a FIFO would hang).
TEST(FileSystemSyncTest, SyncsTheFilesOfAPrefix) {
  test::ScratchDir dir;
  test::WriteFile(dir / "0295c001.zip", "archive");
  ASSERT_EQ(::mkfifo((dir / "0295C001.FIFO").c_str(), 0600), 0);
  bool found = false;
  EXPECT_EQ(SyncFilesByPrefix(dir.path(), "0295C001", found), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(SyncFilesByPrefix(dir.path(), "0395C001", found), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(SyncFilesByPrefix(dir / "missing", "0295C001", found), dos::kFileNotFound);
}

}  // namespace
}  // namespace tavrimex
