#include "callerlog/head_scan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "callerlog/journal.h"
#include "os/folder_lock.h"
#include "os/run_end.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Lines;
using test::MakeDir;
using test::ReadFile;
using test::RowText;
using test::RowTrimmed;
using test::TestRun;
using test::WriteFile;

using test::kReturned;
constexpr int kRow = 5;
using test::kStars;

class HeadScanTest : public ::testing::Test {
 protected:
  HeadScanTest() {
    run.session->console.DetectDisplay();
    run.state().run_date = {1995, 3, 1};
    run.state().run_time = {0, 5, 12};
    run.session->status.PlaceAt(kRow);
    run.state().installation.home_dir = run.dir.path() + "/";
  }

  // Runs the head scan over `log_name` (relative to the working folder);
  // gives the exit code it ended the run with, or kReturned.
  // What it found goes into `found`.
  int Scan(const std::string& log_name) {
    run.state().installation.log_path = log_name;
    return test::ExitCodeOf([&] {
      Journal journal(lock, run.platform);
      found = ScanLogHead(*run.session, run.state(), lock, journal);
      // Nothing owed: the run sequence ends the run there, with 0.
      if (!found.owed) throw RunEnd{0};
    });
  }

  int ScanLog(const std::string& bytes) {
    WriteFile(run.dir / "CALLER1", bytes);
    return Scan("CALLER1");
  }

  TestRun run;
  // Kept outside Scan() because the scan leaves the turn held for the rest of the roll-over; tests
  // can then ask held() afterwards.
  FolderLock lock;
  HeadScan found;
};

TEST_F(HeadScanTest, SetsNodeAndSplitsThePath) {
  MakeDir(run.dir / "MAIN/NODES");
  WriteFile(run.dir / "MAIN/NODES/CALLER07", "02-28-95 x\r\n");
  ASSERT_EQ(Scan("MAIN\\NODES/CALLER07"), kReturned);
  const CallerLog& log = found.log;
  EXPECT_EQ(log.node_number, 7);
  EXPECT_EQ(log.node_text, "7");
  EXPECT_EQ(log.node_digits, "007");
  EXPECT_EQ(log.dir, "MAIN\\NODES/");
  EXPECT_EQ(log.name, "CALLER07");
}

// 999 is the highest node and needs no padding, 12 gets one zero, and a name without digits counts
// as node 0. The logs are empty, which has no line of the day and so lets the scan return.
TEST_F(HeadScanTest, NodeDigitsForEveryWidth) {
  for (const auto& [name, digits] :
       {std::pair{"NODE999", "999"}, std::pair{"CALLER12", "012"}, std::pair{"CALLERX", "000"}}) {
    WriteFile(run.dir / name, "");
    ASSERT_EQ(Scan(name), kReturned) << name;
    EXPECT_EQ(found.log.node_digits, digits);
  }
}

TEST_F(HeadScanTest, NodeOutOfRangeEndsTheRunBeforeTheLogIsOpened) {
  // None of these files exists: the log is never opened.
  for (const char* name : {"NODE1000", "LOG40000", "A-5"}) {
    // A missing log would give 2, so the 1 shows that the node check came first. 1000 is the first
    // number above the range.
    EXPECT_EQ(Scan(name), 1) << name;
  }
}

TEST_F(HeadScanTest, ALogThatBeginsWithTheDayEndsQuietlyWithTheDates) {
  const std::string log = kStars + "\r\n03-01-95 (00:01) early caller\r\n";
  // Text left two rows below the status block has to be gone once the dates are shown.
  run.screen.MoveCursor(1, kRow + 2);
  run.screen.Write("status text to be cleared");
  ASSERT_EQ(ScanLog(log), 0);
  EXPECT_EQ(RowText(run.screen, kRow, 1, 36), "            Caller Date: 03-01-1995 ");
  EXPECT_EQ(RowText(run.screen, kRow + 1, 1, 36), "          Next Rollover: 04-01-1995 ");
  EXPECT_EQ(run.screen.At(11, kRow).attribute, 0x0F);
  EXPECT_EQ(run.screen.At(26, kRow).attribute, 0x0E);
  EXPECT_EQ(run.screen.At(11, kRow + 1).attribute, 0x0C);
  EXPECT_EQ(run.screen.At(26, kRow + 1).attribute, 0x0B);
  EXPECT_EQ(RowText(run.screen, kRow + 2), std::string(80, ' '));
  // Below the banner box, no line ended.
  EXPECT_EQ(run.screen.CursorRow(), kRow + 8);
  EXPECT_EQ(run.screen.CursorColumn(), 1);
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), log);
}

TEST_F(HeadScanTest, TheRollOverGoesOnUnlessTheFirstDatedLineIsOfTheDay) {
  struct Case {
    const char* what;
    std::string log;
  };
  const std::string megabyte(1 << 20, 'm');
  for (const Case& c : {
           Case{"another day first", "02-28-95 a\r\n03-01-95 b\r\n"},
           Case{"no dated line", kStars + "\r\nhello\r\n" + kStars + "\r\nbye\r\n"},
           Case{"empty log", ""},
           Case{"dashes without digits", "ab-cd-ef\r\n03-01-95 b\r\n"},
           Case{"short line", "03-01-9\r\n"},
           Case{"LF line ends", "text\nmore\n02-28-95 x\n03-01-95\n"},
           Case{"Ctrl-Z before the day",
                "x\r\n\x1A"
                "03-01-95 b\r\n"},
       }) {
    EXPECT_EQ(ScanLog(c.log), kReturned) << c.what;
    EXPECT_EQ(found.owed->step, RolloverStep::kArchiving) << c.what;
    EXPECT_EQ(found.owed->archive, "0295C001") << c.what;
  }
}

TEST_F(HeadScanTest, BadBytesAndHugeLinesAreReadPastSafely) {
  const std::string binary("\x00\x01\xFF\x1B[2J\x00", 8);
  const std::string log = binary + "\r\n" + std::string(1 << 20, '\0') + "\r\n03-01-95 b\r\n";
  EXPECT_EQ(ScanLog(log), 0);
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), log);
  EXPECT_EQ(ScanLog(std::string(1 << 20, 'x') + "\r\n02-28-95\r\n"), kReturned);
}

// A log that this day's trim wrote, its kept line dated before midnight,
// counts as rolled; other heads of that shape do not.
TEST_F(HeadScanTest, ATrimmedLogWithADatedKeptLineIsRolled) {
  const std::string boris = "02-28-95 (23:59) BORIS Off Normally";
  const std::string carla = "03-01-95 (00:02) CARLA";
  // In the rolled logs the separator comes first, BORIS is set aside as the kept line and CARLA,
  // third, is of the day. If the third line is absent, empty or of another day, the kept line
  // decides and the log is rolled over. Without the exact separator on top, the first line of
  // another day ends the scan at once.
  for (const auto& [log, rolled] : {
           std::pair{Lines({kStars, boris, carla}), true},
           std::pair{Lines({kStars, boris, carla, "02-28-95 late"}), true},
           std::pair{Lines({kStars, boris}), false},
           std::pair{Lines({kStars, boris, "", carla}), false},
           std::pair{Lines({kStars, boris, "02-27-95 x", carla}), false},
           std::pair{Lines({"******** not the separator", boris, carla}), false},
           std::pair{Lines({"02-27-95 (10:00) ANNA", boris, carla}), false},
       }) {
    EXPECT_EQ(ScanLog(log), rolled ? 0 : kReturned) << log;
    EXPECT_EQ(ReadFile(run.dir / "CALLER1"), log);
  }
}

// Once the journal keeps a month for the log, it decides, not the log's
// head: a board line written ahead of the separator does not roll the log
// again, and a log rolled in an earlier month is rolled whatever its head.
// A month after today's (a clock set wrong) is shown, nothing done.
TEST_F(HeadScanTest, TheJournalsMonthDecidesOverTheHead) {
  const std::string trimmed = Lines({kStars, "03-01-95 b"});
  const std::string ahead = Lines({"03-01-95 (00:06) EARLY BIRD", kStars, "02-28-95 a"});
  const struct {
    const char* what;
    YearMonth rolled;
    std::string log;
    bool owed;
  } cases[] = {
      {"rolled this month, a line ahead of the separator", {1995, 3}, ahead, false},
      {"rolled last month, a head of the day", {1995, 2}, trimmed, true},
      {"rolled last year", {1994, 3}, trimmed, true},
      {"rolled in a later month", {1995, 4}, Lines({"02-28-95 a"}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JournalState state;
    state.rolled["CALLER1"] = c.rolled;
    WriteFile(run.dir / "TAVRIMEX.LCK", FormatJournal(state, 1, {1995, 3, 1}, {}));
    EXPECT_EQ(ScanLog(c.log), c.owed ? kReturned : 0);
    EXPECT_EQ(ReadFile(run.dir / "CALLER1"), c.log);
    lock.Release();
  }
  EXPECT_EQ(RowTrimmed(run.screen, kRow + 3),
            " Rolled over in a month after today's, by its journal: CALLER1");
}

// The head scan waits for the folder's lock; a break ends the wait, with
// nothing changed.
TEST_F(HeadScanTest, WaitsForTheFolderAndCanBeBrokenOffMeanwhile) {
  const std::string log = Lines({"02-28-95 a", "03-01-95 b"});
  WriteFile(run.dir / "CALLER1", log);
  FolderLock other_run;
  ASSERT_EQ(other_run.Acquire(run.dir / "TAVRIMEX.LCK", std::chrono::hours(1), nullptr), 0);
  int result = 0;
  std::thread waiting([&] { result = ScanLog(log); });
  // Gives the thread time to reach the wait; the lock must still be unheld while the other run has
  // the folder.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(lock.held());
  other_run.Release();
  waiting.join();
  EXPECT_EQ(result, kReturned);
  EXPECT_TRUE(lock.held());
  // The finished scan still holds the turn, so it is let go before the other run can take the
  // folder a second time.
  lock.Release();

  ASSERT_EQ(other_run.Acquire(run.dir / "TAVRIMEX.LCK", std::chrono::hours(1), nullptr), 0);
  // The break is pending before the scan starts, so the wait for the held lock ends with 255
  // instead of lasting until the other run lets go.
  run.brk.pending = true;
  EXPECT_EQ(ScanLog(log), 255);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), log);
}

TEST_F(HeadScanTest, AFolderThatCannotBeLockedEndsTheRunBeforeTheLogIsRead) {
  // A folder in the lock file's place makes taking the lock fail. The empty log alone would have
  // let the scan return, so the 5 comes from the lock, and CALLER.$$$ must not have been touched.
  MakeDir(run.dir / "TAVRIMEX.LCK");
  WriteFile(run.dir / "CALLER.$$$", Lines({kStars, "03-01-95 b"}));
  EXPECT_EQ(ScanLog(""), 5);
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), "");
  EXPECT_TRUE(test::Exists(run.dir / "CALLER.$$$"));
}

TEST_F(HeadScanTest, ALogThatCannotBeReadEndsWithItsNumber) {
  // A folder in place of the log gives 5, a missing file 2 and a missing folder 3, the usual DOS
  // numbers for access denied, file not found and path not found.
  MakeDir(run.dir / "CALLER1");
  EXPECT_EQ(Scan("CALLER1"), 5);
  EXPECT_EQ(Scan("CALLER2"), 2);
  EXPECT_EQ(Scan("NOWHERE/CALLER2"), 3);
}

}  // namespace
}  // namespace tavrimex
