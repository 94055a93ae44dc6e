#include "callerlog/log_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "failure/session.h"
#include "os/run_end.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::ReadFile;
using test::TestRun;
using test::WriteFile;

class LogCopyTest : public ::testing::Test {
 protected:
  LogCopyTest() {
    run.caller_log.dir = "";
    run.caller_log.name = "CALLER1";
    run.session->status.PlaceAt(5);
  }
  Session& session() { return *run.session; }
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

// The copy is named CALLER.$$$ only once it is whole; the write-back makes
// the log the copy, byte for byte, and erases the copy.
TEST_F(LogCopyTest, TheCopyIsNamedWhenWholeAndWrittenBack) {
  WriteFile(run.dir / "CALLER1", "old log\r\n");
  WriteFile(run.dir / "CALLER.$$~", "a leftover");
  TextFile& out = session().output;
  StartCopy(session(), run.caller_log, out);
  out.WriteLine("new log");
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
  EXPECT_EQ(ReadFile(run.dir / "CALLER.$$~"), "");
  PublishCopy(session(), run.caller_log, out);
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$~"));
  EXPECT_EQ(ReadFile(run.dir / "CALLER.$$$"), "new log\r\n");
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), "old log\r\n");

  Progress progress(session());
  WriteBack(session(), run.caller_log, progress);
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), "new log\r\n");
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
  EXPECT_TRUE(run.screen.break_check());
  EXPECT_EQ(test::RowTrimmed(run.screen, 7), " 1");
}

// The held endings of the fresh log: the copy (TryPublishCopy) or the log
// written back (TryWriteBack) whose buffered lines cannot be written out at
// the sync gives that number, is closed all the same (the close trying once
// more), and goes no further: the copy is not named CALLER.$$$, and the log's
// copy stays for the next run.
TEST_F(LogCopyTest, AHeldEndingThatFailsKeepsTheNumberClosesAndStops) {
  const std::string line(150, 'n');  // buffered whole, written out at the sync
  const struct {
    const char* name;
    bool publish;  // else the write-back
    rlim_t limit;
    int error;
  } cases[] = {
      {"copy", true, RLIM_INFINITY, 0},
      {"copy beyond the limit", true, 100, 101},
      {"write-back", false, RLIM_INFINITY, 0},
      {"write-back beyond the limit", false, 100, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    run.host.cwd = dir.path();
    WriteFile(dir / "CALLER1", "old log\r\n");
    TextFile& file = session().output;
    int error = -1;
    if (c.publish) {
      StartCopy(session(), run.caller_log, file);
      file.WriteLine(line);
      test::FileSizeLimit limit(c.limit);
      error = TryPublishCopy(session(), run.caller_log, file);
    } else {
      WriteFile(dir / "CALLER.$$$", line + "\r\n");
      Progress progress(session());
      test::FileSizeLimit limit(c.limit);
      error = TryWriteBack(session(), run.caller_log, progress);
    }
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(file.is_open());
    EXPECT_FALSE(session().input.is_open());
    // Named only when published, kept only when not written back.
    EXPECT_EQ(Exists(dir / "CALLER.$$$"), c.publish == (error == 0));
    if (c.publish) {
      EXPECT_EQ(Exists(dir / "CALLER.$$~"), error != 0);
    }
    if (error == 0) {
      EXPECT_EQ(ReadFile(dir / (c.publish ? "CALLER.$$$" : "CALLER1")), line + "\r\n");
    }
  }
}

// Stepped line by line, by many lines at once or lazily, a break shows the
// whole count of the lines before the current one, then "^C": counts whose
// next step changes one digit, two, or adds one.
TEST_F(LogCopyTest, ABreakShowsTheWholeCountAndThenTheCaret) {
  for (const int count : {13, 19, 99, 4095, 4096}) {
    for (const int way : {0, 1, 2}) {
      Progress progress(session());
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
    Progress progress(session());
    progress.Restart();
    for (int i = 0; i < 5000; ++i) progress.Step();
  }
  EXPECT_EQ(test::RowTrimmed(run.screen, 7), " 5000");
}

// A silent counter leaves the screen alone.
TEST_F(LogCopyTest, ASilentCounterShowsNothing) {
  Progress silent = Progress::Silent(session());
  run.screen.MoveCursor(1, 7);
  run.screen.Write("kept");
  silent.Restart();
  silent.Step();
  EXPECT_EQ(test::RowTrimmed(run.screen, 7), "kept");
}

}  // namespace
}  // namespace tavrimex
