/*
 * Checks the texts that tell a user about a failure: the note left by a failed open, asked for by
 * its DOS number, and the wording of a program's end, an errno and a DOS number. The first test
 * depends on its order, as the second failed open has to push out the note of the first.
 */
#include "os/error_detail.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include "os/dos_error.h"
#include "os/text_file.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::MakeDir;
using test::TestRun;

// A failed operation notes its host path and the system's text; the note
// answers only for the number it ended with.
TEST(ErrorDetailTest, AFailureNotesItsPathAndTheSystemsText) {
  TestRun run;
  MakeDir(run.dir / "FOLDER");
  TextFile file(run.platform);
  file.SetName("FOLDER");
  ASSERT_EQ(file.TryOpen(), dos::kAccessDenied);
  EXPECT_EQ(NotedDetail(dos::kAccessDenied), run.dir / "FOLDER: Is a directory");
  EXPECT_EQ(NotedDetail(dos::kFileNotFound), "");

  // Here the folder is missing, not just the file: the number is path not found, though the
  // system's text is the one for ENOENT.
  file.SetName("NOWHERE/CALLER1");
  ASSERT_EQ(file.TryOpen(), dos::kPathNotFound);
  EXPECT_EQ(NotedDetail(dos::kPathNotFound),
            run.dir / "NOWHERE/CALLER1: No such file or directory");
  EXPECT_EQ(LastNotedDetail(), NotedDetail(dos::kPathNotFound));
  EXPECT_EQ(NotedDetail(dos::kAccessDenied), "") << "a later failure replaces the note";
}

TEST(ErrorDetailTest, TextsOfAProgramsEndAndOfNumbersWithoutANote) {
  EXPECT_EQ(ProgramEndText({12, 0, 0}), "exited with status 12");
  // SIGKILL is 9, so the first value is 0x209, yet the text names the signal and no exit status.
  EXPECT_EQ(ProgramEndText({0x200 | SIGKILL, 0, SIGKILL}), "was ended by signal 9 (Killed)");
  EXPECT_EQ(SystemErrorText("/opt/bbs/TAVRIMEX.LCK", EACCES),
            "/opt/bbs/TAVRIMEX.LCK: Permission denied");
  EXPECT_EQ(SystemErrorText("", ENOSPC), "No space left on device");
  EXPECT_EQ(DosErrorName(dos::kRangeError), "a value out of range");
  EXPECT_EQ(DosErrorName(dos::kDiskFull), "disk full");
}

}  // namespace
}  // namespace tavrimex
