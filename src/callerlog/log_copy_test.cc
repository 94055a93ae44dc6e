#include "callerlog/log_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "failure/session.h"
#include "os/run_end.h"
#include "os/text_file.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::ReadFile;
using test::TestRun;
using test::WriteFile;

class LogCopyTest : public ::testing::Test {
 protected:
  LogCopyTest() { run.session->status.PlaceAt(5); }
  TestRun run;
};

// A line of any length goes across whole, through pieces.
TEST_F(LogCopyTest, LinesAreCopiedWholeInPieces) {
  const std::string long_line(1 << 20, 'l');
  WriteFile(run.dir / "FROM", long_line + "\r\nshort\r\nlast without end");
  TextFile from(run.platform), to(run.platform);
  from.SetName("FROM");
  from.Open();
  to.SetName("TO");
  to.Create();
  std::string piece;
  while (!from.Eof()) CopyLine(from, to, piece);
  to.Close();
  from.Close();
  EXPECT_EQ(ReadFile(run.dir / "TO"), long_line + "\r\nshort\r\nlast without end\r\n");
  EXPECT_LE(piece.capacity(), 64u * 1024);
}

// Stepped line by line, by many lines at once or lazily, a break shows the
// whole count of the lines before the current one, then "^C": counts whose
// next step changes one digit, two, or adds one.
TEST_F(LogCopyTest, ABreakShowsTheWholeCountAndThenTheCaret) {
  for (const int count : {13, 19, 99, 4095, 4096}) {
    for (const int way : {0, 1, 2}) {
      Progress progress(run.session->status);
      progress.Restart();
      run.brk.pending = false;
      int rc = 0;
      try {
        if (way == 0) {
          for (int i = 0; i < count; ++i) {
            progress.Step();
            progress.Show();
          }
          run.brk.pending = true;
          progress.Step();
          progress.Show();
        } else if (way == 1) {
          progress.Advance(count - 3);
          run.brk.pending = true;
          progress.Advance(4);
        } else {
          for (int i = 0; i < count; ++i) progress.Step();
          run.brk.pending = true;
          progress.Step();
          progress.Show();
        }
      } catch (const RunEnd& end) {
        rc = end.exit_code;
      }
      EXPECT_EQ(rc, 255) << count << " way " << way;
      EXPECT_EQ(test::RowTrimmed(run.screen, 7), " " + std::to_string(count) + "^C")
          << count << " way " << way;
      run.screen.MoveCursor(1, 8);
    }
  }
}

// A run that ends on the way leaves the count of the lines it stepped.
TEST_F(LogCopyTest, ACounterThatGoesShowsItsCount) {
  {
    Progress progress(run.session->status);
    progress.Restart();
    for (int i = 0; i < 5000; ++i) progress.Step();
  }
  EXPECT_EQ(test::RowTrimmed(run.screen, 7), " 5000");
}

// A silent counter leaves the screen alone.
TEST_F(LogCopyTest, ASilentCounterShowsNothing) {
  Progress silent = Progress::Silent();
  run.screen.MoveCursor(1, 7);
  run.screen.Write("kept");
  silent.Restart();
  silent.Step();
  EXPECT_EQ(test::RowTrimmed(run.screen, 7), "kept");
}

}  // namespace
}  // namespace tavrimex
