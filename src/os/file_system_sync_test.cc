#include "os/file_system_sync.h"

#include <gtest/gtest.h>

#include "os/dos_error.h"
#include "test_run.h"

namespace tavrimex {
namespace {

TEST(FileSystemSyncTest, SyncsAFolderOrNamesWhyNot) {
  testing::ScratchDir dir;
  EXPECT_EQ(SyncFileSystem(dir.path()), 0);
  EXPECT_EQ(SyncFileSystem(dir / "missing"), dos::kFileNotFound);
  testing::WriteFile(dir / "file", "");
  EXPECT_EQ(SyncFileSystem(dir / "file"), dos::kPathNotFound);
}

}  // namespace
}  // namespace tavrimex
