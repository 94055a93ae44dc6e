#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "callerlog/journal.h"
#include "os/file_identity.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::ReadFile;
using test::RowText;
using test::RowTrimmed;
using test::StatusRow;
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

// The month's log of node 1, and what its roll-over makes of it.
const std::string kRolled =
    "**************************************************************\r\n"
    "02-28-95 (22:00) Some Caller\r\n"
    "03-01-95 (00:01) First Caller Of March\r\n";
const std::string kLater = "03-01-95 (10:00) Later Caller\r\n03-02-95 (08:00) Next Day\r\n";

// On a day that is not the first, any node's run first finishes the rewrite
// of its folder that was cut off, whichever log it was: the log is the new
// log and every caller logged since, the run shows it and records it, then
// shows the dates as on any other day.
TEST_F(RunSequenceTest, AnyDayFinishesTheFoldersCutOffRollOverFirst) {
  TestRun run;
  Install(run, "CALLER2");
  test::CutOffRewrite(run.platform, run.dir.path(), "CALLER1", kLog, kRolled, false);
  WriteFile(run.dir / "CALLER1", kLog + kLater);
  run.SetDate(1995, 3, 2);
  EXPECT_EQ(run.Run({"CALLER2"}), 0);
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), kRolled + kLater);
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
  EXPECT_EQ(ReadFile(run.dir / "CALLER2"), kLog);
  // Row 3 showed "Working..."; the dates, then the recovery below them.
  EXPECT_EQ(RowText(run.screen, 3, 11, 35), "Tavrimex Date: 03-02-1995");
  EXPECT_EQ(RowTrimmed(run.screen, 6),
            StatusRow("Finished the cut-off roll-over of " + run.dir / "CALLER1"));
  EXPECT_EQ(run.screen.At(2, 6).attribute, 0x0F);
  EXPECT_EQ(run.screen.At(36, 6).attribute, 0x0E);
  const std::string record = ReadFile(run.bin() + "/TAVRIMEX.ERR");
  EXPECT_NE(record.find("Tavrimex Recovery: 03-02-1995 - 00:05:12\r\n" + run.dir / "CALLER1" +
                        " written again from CALLER.$$$: its roll-over had been cut off\r\n"
                        "2 lines logged since the cut-off kept behind the new log\r\n"),
            std::string::npos)
      << record;
}

// An ordinary day with an empty journal takes no lock and writes nothing:
// a board on a read-only disk runs as ever.
TEST_F(RunSequenceTest, AnOrdinaryDayWritesNothing) {
  TestRun run;
  Install(run);
  run.SetDate(1995, 3, 2);
  EXPECT_EQ(run.Run({"CALLER1"}), 0);
  EXPECT_FALSE(Exists(run.dir / "TAVRIMEX.LCK"));
  test::TinyDisk disk(run.dir / "RO", "size=64k");
  if (!disk.mounted()) GTEST_SKIP() << "this machine does not let the tests mount a file system";
  WriteFile(run.dir / "RO/CALLER1", kLog);
  WriteFile(run.dir / "RO/TAVRIMEX.LCK", "");
  disk.MakeReadOnly();
  EXPECT_EQ(run.Run({"RO/CALLER1"}), 0);
  EXPECT_EQ(ReadFile(run.dir / "RO/CALLER1"), kLog);
}

// Nothing changes before the run knows it can finish: a log that does not
// open for writing ends the run before the archiver, with the log, the
// count file and the archive as they were.
TEST_F(RunSequenceTest, ALogThatCannotBeWrittenEndsTheRunBeforeAnythingChanges) {
  TestRun run;
  test::WriteScript(run.dir / "arch", "cp \"$2\" \"$1\"");
  run.InstallProgram(run.dir / "arch" + "\r\n\r\n");
  WriteFile(run.dir / "CALLER1", kLog);
  WriteFile(run.dir / "CALLS.SAV", "42\r\n");
  test::ReadOnlyFile read_only(run.dir / "CALLER1");
  if (!read_only.mounted()) GTEST_SKIP() << "this machine does not let the tests mount";
  EXPECT_EQ(run.Run({"CALLER1", "CALLS.SAV"}), 150);
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), kLog);
  EXPECT_TRUE(Exists(run.dir / "CALLS.SAV"));
  EXPECT_FALSE(Exists(run.dir / "0295C001"));
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
  EXPECT_EQ(ReadFile(run.dir / "TAVRIMEX.LCK"), "");
}

// A run that waits for the folder's lock says so, naming the process that
// holds it; at the session's limit it ends with the catalogue's error and
// nothing changed.
TEST_F(RunSequenceTest, AWaitForTheFoldersLockIsShownAndEnds) {
  TestRun run;
  Install(run);
  run.session->lock_wait_limit = std::chrono::milliseconds(400);
  test::LockHeldElsewhere other(run.dir / "TAVRIMEX.LCK");
  const pid_t holder = other.pid();
  std::vector<std::string> shown;
  struct Watch : Renderer {
    std::vector<std::string>* shown;
    void Changed(const ScreenModel& model) override {
      for (int row = 1; row <= model.rows(); ++row) {
        const std::string text = RowTrimmed(model, row);
        if (text.find("Waiting for") != std::string::npos &&
            (shown->empty() || shown->back() != text)) {
          shown->push_back(text);
        }
      }
    }
    void Scrolled(const ScreenModel&, const std::vector<Cell>&) override {}
    void Flush(const ScreenModel&) override {}
  } watch;
  watch.shown = &shown;
  run.screen.SetRenderer(&watch);
  EXPECT_EQ(run.Run({"CALLER1"}), 1);
  run.screen.SetRenderer(nullptr);
  other.Release();

  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), StatusRow("Waiting for run " + std::to_string(holder) + ": " +
                                    run.dir / "TAVRIMEX.LCK"));
  const std::string record = ReadFile(run.bin() + "/TAVRIMEX.ERR");
  EXPECT_NE(record.find(run.dir / "TAVRIMEX.LCK held by another run (process " +
                        std::to_string(holder) + "). Try again later!"),
            std::string::npos)
      << record;
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), kLog);
}

using test::kStars;
using test::Lines;

// A 1st with no run that finished its roll-over is caught up by the next
// run of the log, on any later day: the archive named after the month
// before the current one, the lines from the first line dated in the
// current month kept. A second run that day changes nothing; a log the
// journal has no month for keeps the rule of the 1st; a month after today's
// does nothing.
TEST_F(RunSequenceTest, AMissedFirstIsCaughtUpOnALaterDay) {
  const struct {
    const char* what;
    std::optional<YearMonth> rolled;
    RunDate today;
    std::string log;
    bool rolls;
    std::string archive;
  } cases[] = {
      {"February missed",
       YearMonth{1995, 2},
       {1995, 3, 3},
       Lines({"02-27-95 (10:00) A", "03-01-95 (00:01) B", "03-02-95 (08:00) C"}),
       true,
       "0295C001"},
      {"December missed",
       YearMonth{1994, 12},
       {1995, 1, 4},
       Lines({"12-31-94 (23:50) A", "01-02-95 (10:00) B"}),
       true,
       "1294C001"},
      {"never rolled", std::nullopt, {1995, 3, 3}, Lines({"02-27-95 (10:00) A"}), false, ""},
      {"rolled in a month after today's",
       YearMonth{1995, 4},
       {1995, 3, 3},
       Lines({"02-27-95 (10:00) A"}),
       false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestRun run;
    Install(run);
    WriteFile(run.dir / "CALLER1", c.log);
    JournalState state;
    if (c.rolled) state.rolled["CALLER1"] = *c.rolled;
    WriteFile(run.dir / "TAVRIMEX.LCK", FormatJournal(state, 1, {1995, 2, 1}, {}));
    run.SetDate(c.today.year, c.today.month, c.today.day);
    EXPECT_EQ(run.Run({"CALLER1"}), 0);
    const std::string after = ReadFile(run.dir / "CALLER1");
    if (!c.rolls) {
      EXPECT_EQ(after, c.log);
      continue;
    }
    // The line before the current month's first is kept before it.
    EXPECT_EQ(after, Lines({kStars}) + c.log);
    const JournalState journal = ParseJournal(ReadFile(run.dir / "TAVRIMEX.LCK"));
    EXPECT_EQ(journal.RolledIn("CALLER1"), MonthOf(c.today));
    EXPECT_TRUE(journal.open.empty());
    const std::string record = ReadFile(run.bin() + "/TAVRIMEX.ERR");
    EXPECT_NE(record.find("CALLER1: its roll-over owed since " +
                          DateText({c.today.year, c.today.month, 1})),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("as " + c.archive), std::string::npos) << record;
    EXPECT_EQ(run.Run({"CALLER1"}), 0);
    EXPECT_EQ(ReadFile(run.dir / "CALLER1"), after);
  }
}

using test::kStars;
using test::Lines;

// What a cell shows: its glyph, its background, and its foreground where
// the glyph is not blank.
int Shown(const Cell& cell) {
  const int colours = cell.glyph == ' ' ? cell.attribute & 0xF0 : cell.attribute;
  return cell.glyph << 8 | colours;
}

// The first cell, outside row `skip`, that shows otherwise on `a` than on
// `b`, with the row as `a` shows it; empty when none does.
std::string FirstDifference(const ScreenModel& a, const ScreenModel& b, int skip) {
  for (int row = 1; row <= a.rows(); ++row) {
    for (int column = 1; column <= a.columns() && row != skip; ++column) {
      if (Shown(a.At(column, row)) != Shown(b.At(column, row))) {
        return "column " + std::to_string(column) + ", row " + std::to_string(row) + ": " +
               RowTrimmed(a, row);
      }
    }
  }
  return {};
}

// A run's recovery row stands on the block's fourth row, on the 1st as on
// any other day: the rest of the screen, cell for cell, is what the same
// run shows without a recovery (the block on the cursor's row, no
// "Working..." left), and nothing is written over the row. Also from the
// last row, where the screen scrolls.
TEST_F(RunSequenceTest, TheRecoveryRowStandsOnTheFirstAsOnOtherDays) {
  const std::string caught_up = Lines({"02-27-95 (10:00) A", "03-01-95 (00:01) B"});
  // The log's own open roll-over, its archive made.
  const auto archived = [](TestRun& run) {
    RolloverRecord record;
    record.step = RolloverStep::kArchived;
    record.log = "CALLER1";
    record.date = {1995, 3, 1};
    record.month = {1995, 3};
    record.archive = "0295C001";
    record.log_identity = *IdentityOf(run.dir / "CALLER1");
    record.log_size = static_cast<std::int64_t>(kLog.size());
    JournalState state;
    state.open.push_back(record);
    WriteFile(run.dir / "0295C001", kLog);
    WriteFile(run.dir / "TAVRIMEX.LCK", FormatJournal(state, 1, {1995, 3, 1}, {}));
  };
  const struct {
    const char* what;
    int day;
    // The board before the run, with and without what is recovered.
    std::function<void(TestRun&)> plain, recovering;
    // The recovery row: what was done, in white, and the log, in yellow.
    std::string done;
    std::function<std::string(const TestRun&)> log;
  } cases[] = {
      {"another log's cut-off copy finished, then the roll-over", 1,
       [](TestRun& run) { WriteFile(run.dir / "CALLER1", kLog); },
       [](TestRun& run) {
         WriteFile(run.dir / "CALLER1", kLog);
         test::CutOffRewrite(run.platform, run.dir.path(), "CALLER2", kLog, kRolled, false);
       },
       "Finished the cut-off roll-over of ",
       [](const TestRun& run) { return run.dir / "CALLER2"; }},
      {"the log's own cut-off copy finished, then the dates", 1,
       [](TestRun& run) { WriteFile(run.dir / "CALLER1", kRolled); },
       [](TestRun& run) {
         test::CutOffRewrite(run.platform, run.dir.path(), "CALLER1", kLog, kRolled, false);
       },
       "Finished the cut-off roll-over of ",
       [](const TestRun& run) { return run.dir / "CALLER1"; }},
      {"a resumed roll-over", 1, [](TestRun& run) { WriteFile(run.dir / "CALLER1", kLog); },
       [&](TestRun& run) {
         WriteFile(run.dir / "CALLER1", kLog);
         archived(run);
       },
       "Resumed the cut-off roll-over of ", [](const TestRun&) { return std::string("CALLER1"); }},
      {"a month caught up on a later day", 3,
       [&](TestRun& run) { WriteFile(run.dir / "CALLER1", caught_up); },
       [&](TestRun& run) {
         WriteFile(run.dir / "CALLER1", caught_up);
         JournalState state;
         state.rolled["CALLER1"] = {1995, 2};
         WriteFile(run.dir / "TAVRIMEX.LCK", FormatJournal(state, 1, {1995, 2, 1}, {}));
       },
       "Rolled over the month owed since 03-01-1995: ",
       [](const TestRun&) { return std::string("0295C001"); }},
  };
  for (const auto& c : cases) {
    for (const int start_row : {3, 25}) {
      SCOPED_TRACE(std::string(c.what) + ", from row " + std::to_string(start_row));
      TestRun plain;
      plain.InstallProgram("true\r\n\r\n");
      c.plain(plain);
      plain.screen.PlaceCursor(1, start_row);
      ASSERT_EQ(plain.Run({"CALLER1"}), 0);
      TestRun run;
      run.InstallProgram("true\r\n\r\n");
      c.recovering(run);
      run.SetDate(1995, 3, c.day);
      run.screen.PlaceCursor(1, start_row);
      ASSERT_EQ(run.Run({"CALLER1"}), 0);

      // The row above the banner's box, wherever the screen scrolled it.
      int recovery = 1;
      while (recovery < 25 && plain.screen.At(1, recovery + 1).glyph != 0xDA) ++recovery;
      ASSERT_LT(recovery, 25);
      EXPECT_EQ(FirstDifference(run.screen, plain.screen, recovery), "");
      EXPECT_EQ(run.screen.CursorRow(), plain.screen.CursorRow());
      const std::string text = c.done + c.log(run);
      EXPECT_EQ(RowTrimmed(run.screen, recovery), StatusRow(text));
      // The first column of the wrong colour, 0 when none is.
      int wrong = 0;
      for (int column = 2; column <= std::min(79, 1 + static_cast<int>(text.size())); ++column) {
        const bool done = column - 2 < static_cast<int>(c.done.size());
        if (run.screen.At(column, recovery).attribute != (done ? 0x0F : 0x0E)) {
          wrong = column;
          break;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// A working folder that is gone leads a relative path nowhere: the run ends
// with 3 on any day, naming the path. A record goes to the program's folder
// (when it holds TAVRIMEX.CFG) where the working folder is gone or is "/",
// else nowhere; never to "/".
TEST_F(RunSequenceTest, NoWorkingFolderTakesARecordForIt) {
  const struct {
    const char* what;
    bool gone;  // else the working folder is "/"
    std::string program;
    std::vector<std::string> args;  // "@" stands for the board's folder
    int day;
    bool a_break;
    int exit_code;
    std::string detail;  // the end of the record's detail line, "" for none
    bool recorded;       // in the program's folder
  } cases[] = {
      {"a relative log, on the 1st",
       true,
       "",
       {"CALLER1"},
       1,
       false,
       3,
       "node 1: CALLER1: a relative path, and the working folder is gone (removed?)",
       true},
      {"a relative log, on another day",
       true,
       "",
       {"CALLER1"},
       2,
       false,
       3,
       "node 1: CALLER1: a relative path, and the working folder is gone (removed?)",
       true},
      {"a relative count file",
       true,
       "",
       {"@/CALLER1", "CALLS.SAV"},
       1,
       false,
       3,
       "node 1: CALLS.SAV: a relative path, and the working folder is gone (removed?)",
       true},
      {"started by a relative path",
       true,
       "bin/tavrimex",
       {"@/CALLER1"},
       1,
       false,
       3,
       "node 1: bin/tavrimex: a relative path, and the working folder is gone (removed?)",
       false},
      {"no log named", true, "", {}, 1, false, 1, "", false},
      {"a break", true, "", {"@/CALLER1"}, 1, true, 255, "", true},
      {"from /, a missing folder of a relative log",
       false,
       "",
       {"NOPE/CALLER1"},
       1,
       false,
       3,
       "node 1: /NOPE/CALLER1: No such file or directory",
       true},
      {"from /, a break", false, "", {"CALLER1"}, 1, true, 255, "", true},
  };
  const bool root_had_record = Exists("/TAVRIMEX.ERR");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestRun run;
    Install(run);
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg.starts_with("@")) arg = run.dir.path() + arg.substr(1);
    }
    run.program_path = c.program;
    run.SetDate(1995, 3, c.day);
    run.brk.pending = c.a_break;
    std::optional<test::GoneWorkingFolder> gone;
    if (c.gone) gone.emplace(run.dir.path());
    run.host.cwd = c.gone ? "" : "/";
    EXPECT_EQ(run.Run(args), c.exit_code);
    gone.reset();
    if (!c.detail.empty()) {
      EXPECT_EQ(run.details.empty() ? "" : run.details.back(), c.detail);
    }
    const std::string record = run.bin() + "/TAVRIMEX.ERR";
    EXPECT_EQ(Exists(record), c.recorded);
    if (c.recorded && !c.detail.empty() && Exists(record)) {
      EXPECT_NE(ReadFile(record).find(c.detail + "\r\n"), std::string::npos) << ReadFile(record);
    }
    EXPECT_EQ(ReadFile(run.dir / "CALLER1"), kLog);
    if (!root_had_record && Exists("/TAVRIMEX.ERR")) {
      ADD_FAILURE() << "a record in /";
      std::remove("/TAVRIMEX.ERR");
    }
  }
}

// A stop by a signal keeps "^C" and "User Termination", and its line on
// standard error, also the record's last, names the signal, the node and
// the step it stopped. Each break is raised once `shown` appears, and taken
// at the run's next look for one.
TEST_F(RunSequenceTest, AStopBySignalNamesTheSignalAndTheStep) {
  const struct {
    const char* shown;
    int signal;
    bool lock_held;
    const char* detail;
  } cases[] = {
      {"Working...", SIGINT, false, "node 1: stopped by SIGINT as the run started"},
      {"Waiting for", SIGHUP, true,
       "node 1: stopped by SIGHUP while it waited for the folder's lock"},
      {"Using:", SIGTERM, false, "node 1: stopped by SIGTERM while the log was scanned"},
      {"Updating: CALLER1", SIGQUIT, false,
       "node 1: stopped by SIGQUIT while the log was rewritten"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    TestRun run;
    Install(run);
    struct RaiseWhenShown : Renderer {
      test::FakeBreak* brk;
      const char* shown;
      int signal;
      bool raised = false;
      void Changed(const ScreenModel& model) override {
        if (!raised && Shows(model, shown)) {
          raised = brk->pending = true;
          brk->signal = signal;
        }
      }
      void Scrolled(const ScreenModel&, const std::vector<Cell>&) override {}
      void Flush(const ScreenModel&) override {}
    } raise;
    raise.brk = &run.brk;
    raise.shown = c.shown;
    raise.signal = c.signal;
    std::optional<test::LockHeldElsewhere> other;
    if (c.lock_held) other.emplace(run.dir / "TAVRIMEX.LCK");
    run.screen.SetRenderer(&raise);
    EXPECT_EQ(run.Run({"CALLER1"}), 255);
    run.screen.SetRenderer(nullptr);
    EXPECT_TRUE(Shows(run.screen, "^C"));
    EXPECT_TRUE(Shows(run.screen, " User Termination"));
    EXPECT_EQ(run.details, std::vector<std::string>{c.detail});
    const std::string record = ReadFile(run.dir / "TAVRIMEX.ERR");
    EXPECT_TRUE(
        record.ends_with("User Termination\r\n" + std::string(c.detail) + "\r\n" + kStars + "\r\n"))
        << record;
  }
}

}  // namespace
}  // namespace tavrimex
