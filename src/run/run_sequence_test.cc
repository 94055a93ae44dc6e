#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::ReadFile;
using test::RowText;
using test::RowTrimmed;
using test::TestRun;
using test::WriteFile;

// Trimmed, it opens with the separator and the last line before the day.
const std::string kLog =
    "02-27-95 (10:00) Earlier Caller\r\n"
    "**************************************************************\r\n"
    "02-28-95 (22:00) Some Caller\r\n"
    "03-01-95 (00:01) First Caller Of March\r\n";

// True when any row of the screen holds `text`.
bool Shows(const ScreenModel& screen, const std::string& text) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (RowText(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

class RunSequenceTest : public ::testing::Test {
 protected:
  void Install(TestRun& run, const std::string& log_name = "CALLER1") {
    run.InstallProgram("true\r\n\r\n");
    WriteFile(run.dir / log_name, kLog);
    run.screen.PlaceCursor(1, 3);
  }
};

TEST_F(RunSequenceTest, ACompletedRollOverEndsWithItsSummary) {
  TestRun run;
  Install(run);
  EXPECT_EQ(run.Run({"CALLER1"}), 0);
  // Row 3 showed "Working..."; the banner stands on rows 7 to 10.
  EXPECT_EQ(RowTrimmed(run.screen, 3), " Normal Program Termination!");
  EXPECT_EQ(run.screen.At(2, 3).attribute, 0x0F);
  EXPECT_EQ(RowText(run.screen, 5, 2, 30), "Tavrimex updated CALLER1 file");
  EXPECT_EQ(run.screen.At(2, 5).attribute, 0x0E);
  EXPECT_EQ(run.screen.At(1, 10).glyph, 0xC0);
  // The exit handler's line end leaves the cursor below the banner.
  EXPECT_EQ(run.screen.CursorRow(), 11);
  EXPECT_EQ(run.screen.CursorColumn(), 1);
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"),
            "**************************************************************\r\n"
            "02-28-95 (22:00) Some Caller\r\n"
            "03-01-95 (00:01) First Caller Of March\r\n");
}

TEST_F(RunSequenceTest, ALongerStatusLineKeepsItsTail) {
  TestRun run;
  const std::string name = "NODE1LOGWITHAVERYLONGNAMECALLER1";
  Install(run, name);
  EXPECT_EQ(run.Run({name}), 0);
  EXPECT_EQ(RowTrimmed(run.screen, 3), " Normal Program Termination!" + name.substr(17));
}

TEST_F(RunSequenceTest, MonochromeShowsTheSameTextsWithoutColour) {
  TestRun run(ScreenModel::kMonochromeMode);
  Install(run);
  EXPECT_EQ(run.Run({"CALLER1"}), 0);
  EXPECT_EQ(RowTrimmed(run.screen, 3), " Normal Program Termination!");
  for (int row = 1; row <= run.screen.rows(); ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(run.screen.At(column, row).attribute, 0x07) << column << "," << row;
    }
  }
}

TEST_F(RunSequenceTest, OtherEndsNeverShowTheSummary) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int day;
    bool break_at_start;
    int exit_code;
  };
  const Case cases[] = {
      {"gate", {"CALLER1"}, 2, false, 0},
      {"handled error", {}, 1, false, 1},
      {"log already rolled", {"ROLLED1"}, 1, false, 0},
      {"log is a folder", {"FOLDER1"}, 1, false, 5},
      {"user break", {"CALLER1"}, 1, true, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestRun run;
    Install(run);
    WriteFile(run.dir / "ROLLED1", "03-01-95 (00:01) already\r\n");
    test::MakeDir(run.dir / "FOLDER1");
    run.SetDate(1995, 3, c.day);
    run.brk.pending = c.break_at_start;
    EXPECT_EQ(run.Run(c.args), c.exit_code);
    EXPECT_FALSE(Shows(run.screen, "Normal Program Termination!"));
    // Nothing was archived or trimmed.
    EXPECT_EQ(ReadFile(run.dir / "CALLER1"), kLog);
  }
}

TEST_F(RunSequenceTest, ABreakIsReportedAndRecordedInTheWorkingFolder) {
  TestRun run;
  Install(run);
  run.brk.pending = true;
  EXPECT_EQ(run.Run({"CALLER1"}), 255);
  EXPECT_EQ(run.brk.discarded, 1);
  EXPECT_TRUE(Shows(run.screen, "^C"));
  EXPECT_TRUE(Shows(run.screen, " User Termination"));
  // The break came before the stamps were taken.
  EXPECT_NE(
      ReadFile(run.dir / "TAVRIMEX.ERR").find("Termination Error:  - \r\nUser Termination\r\n"),
      std::string::npos);
  EXPECT_FALSE(Exists(run.bin() + "/TAVRIMEX.ERR"));
}

}  // namespace
}  // namespace tavrimex
