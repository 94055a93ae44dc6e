#include "os/file_system_sync.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tavrimex
