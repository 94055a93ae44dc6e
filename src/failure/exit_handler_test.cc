#include "failure/exit_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::Lines;
using test::MakeDir;
using test::ReadFile;
using test::RowText;
using test::RowTrimmed;
using test::TestRun;
using test::WriteFile;

const std::string kSep(kSeparatorLine);
// The run's stamp as the run sequence gives it, and before it is taken.
constexpr std::string_view kStamp = "03-01-1995 - 00:05:12";
constexpr std::string_view kNoStamp = " - ";

// A run as it stands at its end: stamps taken, the program folder known,
// the error log open with a line waiting in its buffer, the cursor hidden
// and a colour in force that is not the one of the start.
class ExitHandlerTest : public ::testing::TestWithParam<std::uint8_t> {
 protected:
  // A new run for each case, its status text written on `row`.
  TestRun& Fresh(int row) {
    holder = std::make_unique<TestRun>(GetParam());
    TestRun& run = *holder;
    Session& s = *run.session;
    s.console.DetectDisplay();
    s.console.HideCursor();
    run.screen.SetTextAttribute(0x1E);
    s.console.SaveAttribute();
    MakeDir(run.dir / "home");
    s.error_log.SetName("home/OTHER.ERR");
    s.error_log.Create();
    s.error_log.WriteLine("kept");
    run.screen.SetTextAttribute(0x0D);
    StatusOnRow(row);
    return run;
  }

  bool mono() const { return GetParam() == ScreenModel::kMonochromeMode; }
  std::uint8_t Colour(std::uint8_t attribute) const { return mono() ? 0x0D : attribute; }

  // The status row holds a text written without a line end; the rows the
  // report uses hold leftovers that it must clear.
  void StatusOnRow(int row) {
    TestRun& run = *holder;
    for (int r : {row, row + 1, row + 2, row + 3, row + 7, row + 8}) {
      run.screen.MoveCursor(1, r);
      run.screen.Write(std::string(80, 'x'));
    }
    run.screen.MoveCursor(1, row);
    run.screen.Write("Working...");
  }

  // Files closed (the buffer written out), attribute and cursor
  // shape back, cursor at column 1 one row below `row`.
  void ExpectRestored(int row) {
    TestRun& run = *holder;
    Session& s = *run.session;
    EXPECT_FALSE(s.error_log.is_open());
    EXPECT_EQ(ReadFile(run.dir / "home/OTHER.ERR"), "kept\r\n");
    EXPECT_EQ(run.screen.TextAttribute(), 0x1E);
    EXPECT_FALSE(run.screen.cursor_hidden());
    EXPECT_EQ(run.screen.cursor_start(), mono() ? 0 : 6);
    EXPECT_EQ(run.screen.cursor_end(), mono() ? 13 : 7);
    EXPECT_EQ(run.screen.CursorRow(), row + 1);
    EXPECT_EQ(run.screen.CursorColumn(), 1);
    EXPECT_FALSE(run.screen.break_check());
  }

  std::unique_ptr<TestRun> holder;
};

TEST_P(ExitHandlerTest, NormalEndsAndCatalogueErrorsOnlyCloseAndRestore) {
  for (int code : {0, 1}) {
    SCOPED_TRACE(code);
    TestRun& run = Fresh(5);
    EXPECT_EQ(ExitHandler(*run.session, code, kStamp), code);
    EXPECT_EQ(RowText(run.screen, 5, 1, 10), "Working...");
    EXPECT_EQ(RowText(run.screen, 6, 1, 3), "xxx");
    EXPECT_FALSE(Exists(run.dir / "TAVRIMEX.ERR"));
    ExpectRestored(5);
  }
}

struct Report {
  int code;
  std::vector<std::string> rows;  // from the status row on
  std::vector<std::uint8_t> colours;
  std::vector<std::string> record;
};

TEST_P(ExitHandlerTest, AbnormalEndsAreReportedOnTheScreenAndInTheWorkingFolder) {
  const std::vector<Report> reports = {
      {255,
       {"Working...Abnormal Exit", " User Termination", ""},
       {0x0E, 0x0C, 0},
       {"User Termination"}},
      {2,
       {"Working...Abnormal Exit", " Error: 2", " Please make note of this error and report it!",
        ""},
       {0x0E, 0x0C, 0x0E, 0},
       {"Program Error: 2", "This information should be reported to author",
        "with as much detail as is possible..."}},
  };
  for (const Report& report : reports) {
    SCOPED_TRACE(report.code);
    TestRun& r = Fresh(5);
    // A break during the report no longer ends the run.
    r.brk.pending = true;
    ASSERT_EQ(ExitHandler(*r.session, report.code, kStamp), report.code);

    const int rows = static_cast<int>(report.rows.size());
    for (int i = 0; i < rows; ++i) {
      EXPECT_EQ(RowTrimmed(r.screen, 5 + i), report.rows[i]) << "row " << 5 + i;
      // The report's text starts after "Working..." on the first row.
      const int first = i == 0 ? 11 : 1;
      if (report.colours[i] != 0) {
        EXPECT_EQ(r.screen.At(first, 5 + i).attribute, Colour(report.colours[i]));
      }
    }
    const int box = 5 + rows;  // the banner at column 1, below a cleared row
    EXPECT_EQ(r.screen.At(1, box).glyph, 0xDA);
    EXPECT_EQ(r.screen.At(45, box + 3).glyph, 0xD9);
    EXPECT_EQ(RowTrimmed(r.screen, box + 4), "");
    ExpectRestored(box + 4);

    std::vector<std::string> record = {kSep, "Termination Error: 03-01-1995 - 00:05:12"};
    record.insert(record.end(), report.record.begin(), report.record.end());
    record.push_back(kSep);
    EXPECT_EQ(ReadFile(r.dir / "TAVRIMEX.ERR"), Lines(record));
    EXPECT_FALSE(Exists(r.dir / "home/TAVRIMEX.ERR"));
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, ExitHandlerTest,
                         ::testing::Values(ScreenModel::kColorMode, ScreenModel::kMonochromeMode),
                         [](const auto& info) {
                           return info.param == ScreenModel::kMonochromeMode ? "Mono" : "Colour";
                         });

// A run that ends before its stamps are taken; the record is appended to a
// present log, which keeps its content, also when the end came right after
// a held failure on another file.
TEST(ExitHandlerRecordTest, AppendsToAPresentLogWithEmptyStamps) {
  TestRun run;
  WriteFile(run.dir / "TAVRIMEX.ERR", "old\r\n");
  TextFile other(run.platform);
  other.SetName("MISSING");
  ASSERT_EQ(other.TryOpen(), 2);
  ASSERT_EQ(ExitHandler(*run.session, 255, kNoStamp), 255);
  EXPECT_EQ(ReadFile(run.dir / "TAVRIMEX.ERR"),
            Lines({"old", "Termination Error:  - ", "User Termination", kSep}));
}

// A run that ends while the line counter shows its count (a full disk in
// the rewrite) reports on the rows below it, never behind its digits.
TEST(ExitHandlerCountTest, TheReportStartsBelowTheCounter) {
  TestRun run;
  run.screen.PlaceCursor(1, 5);
  run.session->status.Started();
  run.session->status.StartCount();
  run.session->status.AddToCount(7457);
  EXPECT_EQ(ExitHandler(*run.session, 101, kNoStamp), 101);
  EXPECT_EQ(RowTrimmed(run.screen, 7), " 7457");
  EXPECT_EQ(RowTrimmed(run.screen, 8), "Abnormal Exit");
  EXPECT_EQ(RowTrimmed(run.screen, 9), " Error: 101");
}

// The record cannot be written: the run ends on that failure's number, at
// that point, with the report on the screen and nothing restored.
TEST(ExitHandlerRecordTest, RecordThatCannotBeWrittenEndsWithItsNumber) {
  TestRun run;
  run.session->console.HideCursor();
  WriteFile(run.dir / "plain", "not a folder\r\n");
  run.host.cwd = run.dir / "plain";
  run.screen.SetTextAttribute(0x0D);

  EXPECT_EQ(ExitHandler(*run.session, 2, kNoStamp), 3);
  EXPECT_EQ(RowTrimmed(run.screen, 1), "Abnormal Exit");
  EXPECT_EQ(run.screen.TextAttribute(), 0x0D);
  EXPECT_TRUE(run.screen.cursor_hidden());
}

// Lines wait in a buffer until the log is closed: a full disk must show in
// the exit code, not vanish with the closing of the files.
TEST(ExitHandlerRecordTest, FullDiskAtTheRecordEndsWithItsNumber) {
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TestRun run;
  ASSERT_EQ(::symlink("/dev/full", (run.dir / "TAVRIMEX.ERR").c_str()), 0);
  EXPECT_EQ(ExitHandler(*run.session, 201, kNoStamp), 101);
}

}  // namespace
}  // namespace tavrimex
