// The built program on a terminal and into a file, as users and cron run it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "pty_run.h"
#include "test_run.h"
#include "vt_screen.h"

namespace tavrimex::test {
namespace {

constexpr int kWhite = 15, kYellow = 14, kLightRed = 12, kLightCyan = 11;

// The first row that holds `text`, else 0.
int FindRow(const VtScreen& vt, const std::string& text) {
  for (int row = 1; row <= vt.rows(); ++row) {
    if (vt.RowText(row).find(text) != std::string::npos) return row;
  }
  ADD_FAILURE() << "no row holds " << text;
  return 0;
}

// A run on a day that is not the first of a month: it shows the run date and
// the next roll-over date on the cursor's row and ends with 0.
class TerminalRun : public ::testing::Test {
 protected:
  TerminalRun() {
    options.env = BaseEnvironment();
    options.env["TZ"] = "UTC";
    options.cwd = dir.path();
    options.args = {"CALLER1"};
    if (!PinClock(options.env, "1995-03-15 10:20:30")) pinned = false;
  }

  // The terminal after the run, which found it showing `before` on rows
  // 1 to 4 and its cursor at column 1 of `row`.
  VtScreen Show(const PtyResult& run, int row) {
    VtScreen vt(options.rows);
    for (int r = 1; r < row; ++r)
      vt.Feed("\x1b[" + std::to_string(r) + ";1H$ before " + std::to_string(r));
    vt.PlaceCursor(1, row);
    vt.Feed(run.output);
    EXPECT_EQ(vt.unknown_sequences(), std::vector<std::string>{});
    return vt;
  }

  void ExpectLeftAsFound(const PtyResult& run, const VtScreen& vt) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_TRUE(SameModes(run.before, run.after)) << "terminal modes not restored";
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_TRUE(vt.attributes_reset());
  }

  // The gate's two lines from column 11 of `row`, in their colours.
  void ExpectDates(const VtScreen& vt, int row) {
    EXPECT_EQ(vt.RowText(row), "          Tavrimex Date: 03-15-1995");
    EXPECT_EQ(vt.RowText(row + 1), "          Next Rollover: 04-01-1995");
    EXPECT_EQ(vt.ColourAt(11, row), kWhite);
    EXPECT_EQ(vt.ColourAt(26, row), kYellow);
    EXPECT_EQ(vt.ColourAt(11, row + 1), kLightRed);
    EXPECT_EQ(vt.ColourAt(26, row + 1), kLightCyan);
  }

  ScratchDir dir;
  RunOptions options;
  bool pinned = true;
};

TEST_F(TerminalRun, WithoutArgumentsTheTerminalIsLeftAsItWasFound) {
  options.args.clear();
  options.cursor_answer = TerminalPosition{5, 1};
  const PtyResult run = RunInPty(TAVRIMEX_BINARY, options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.positions_answered, 1);
  const VtScreen vt = Show(run, 5);
  ExpectLeftAsFound(run, vt);
  EXPECT_EQ(vt.position_queries(), 1);
  // While the run goes on: no line editing, no echo, but Ctrl-C still breaks.
  EXPECT_EQ(run.during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(run.during.c_lflag & ISIG, 0u);
  EXPECT_EQ(run.during.c_lflag | ICANON | ECHO, run.before.c_lflag | ICANON | ECHO);
}

TEST_F(TerminalRun, TheGateShowsOnTheCursorsRowInColour) {
  if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  options.cursor_answer = TerminalPosition{5, 1};
  const PtyResult run = RunInPty(TAVRIMEX_BINARY, options);
  EXPECT_EQ(run.exit_code, 0);
  const VtScreen vt = Show(run, 5);
  ExpectLeftAsFound(run, vt);
  ExpectDates(vt, 5);
  // Only the row above the cursor's is cleared before the run writes.
  EXPECT_EQ(vt.RowText(3), "$ before 3");
  EXPECT_EQ(vt.RowText(4), "");
  EXPECT_EQ(vt.scrolled_off(), std::vector<std::string>{});
}

TEST_F(TerminalRun, WithoutAnAnswerTheRunStartsOnTheBottomRow) {
  if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  options.rows = 30;
  options.cursor_answer.reset();
  for (bool attributes : {true, false}) {
    options.answer_attributes = attributes;
    const PtyResult run = RunInPty(TAVRIMEX_BINARY, options);
    EXPECT_EQ(run.exit_code, 0);
    VtScreen vt(30);
    vt.Feed(run.output);
    ExpectLeftAsFound(run, vt);
    // The two date lines and the rows below them scrolled the bottom row up.
    const int row = FindRow(vt, "Tavrimex Date");
    ExpectDates(vt, row);
    EXPECT_GT(row, 20);
  }
}

TEST_F(TerminalRun, NoColorGivesAMonochromeScreen) {
  if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  options.env["NO_COLOR"] = "1";
  options.cursor_answer = TerminalPosition{3, 1};
  const PtyResult run = RunInPty(TAVRIMEX_BINARY, options);
  EXPECT_EQ(run.exit_code, 0);
  const VtScreen vt = Show(run, 3);
  ExpectLeftAsFound(run, vt);
  EXPECT_EQ(vt.RowText(3), "          Tavrimex Date: 03-15-1995");
  for (int row = 1; row <= vt.rows(); ++row) {
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(vt.At(c, row).fg, -1) << c << "," << row;
      ASSERT_EQ(vt.At(c, row).bg, -1) << c << "," << row;
    }
  }
}

TEST_F(TerminalRun, IntoAFileTheOutputIsPlainText) {
  if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  for (const char* lang : {"C.UTF-8", "C"}) {
    options.env["LANG"] = lang;
    const PipedResult run = RunPiped(TAVRIMEX_BINARY, options);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output,
              "          Tavrimex Date: 03-15-1995\n"
              "          Next Rollover: 04-01-1995\n")
        << lang;
  }
  options.args.clear();
  const PipedResult bare = RunPiped(TAVRIMEX_BINARY, options);
  EXPECT_EQ(bare.exit_code, 1);
  EXPECT_EQ(bare.output.find('\x1b'), std::string::npos);
  EXPECT_FALSE(bare.output.empty());
}

TEST_F(TerminalRun, ADumbOrUnnamedTerminalGetsPlainText) {
  if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  for (const char* term : {"dumb", ""}) {
    if (*term) {
      options.env["TERM"] = term;
    } else {
      options.env.erase("TERM");
    }
    const PtyResult run = RunInPty(TAVRIMEX_BINARY, options);
    EXPECT_EQ(run.exit_code, 0) << term;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << term;
    EXPECT_NE(run.output.find("Next Rollover: 04-01-1995"), std::string::npos) << term;
    EXPECT_TRUE(SameModes(run.before, run.after)) << term;
  }
}

// A roll-over on a terminal. The archiver is a child of the run: it must
// find the terminal in the modes the run found it in (line editing and echo
// on), not in the run's own.
TEST(TerminalRollOverTest, SummaryAtItsRowsAndTheArchiverFindsTheTerminalAsFound) {
  ScratchDir dir;
  MakeDir(dir / "bin");
  ASSERT_EQ(::symlink(TAVRIMEX_BINARY, (dir / "bin/tavrimex").c_str()), 0);
  WriteFile(dir / "bin/TAVRIMEX.CFG", "stty -a > " + (dir / "child.txt") + "; true\r\n");
  WriteFile(dir / "CALLER1", "02-28-95 (23:10) caller\r\n");
  RunOptions options;
  options.env = BaseEnvironment();
  options.env["PATH"] = dir / "bin" + ":/usr/bin:/bin";
  options.env["TZ"] = "UTC";
  options.cwd = dir.path();
  options.args = {"CALLER1"};
  ASSERT_TRUE(PinClock(options.env, "1995-03-01 00:05:12"));
  const PtyResult run = RunInPty(TAVRIMEX_BINARY, options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(SameModes(run.before, run.after));
  // The closing summary at its rows, in its colours, on the real terminal.
  VtScreen vt(options.rows);
  vt.Feed(run.output);
  EXPECT_EQ(vt.RowText(1), " Normal Program Termination!");
  EXPECT_EQ(vt.ColourAt(2, 1), kWhite);
  EXPECT_EQ(vt.RowText(3), " Tavrimex wrote a new CALLER1 file");
  EXPECT_EQ(vt.ColourAt(2, 3), kYellow);
  EXPECT_EQ(vt.At(1, 5).code_point, U'\u250C');
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_TRUE(vt.attributes_reset());
  const std::string child = ReadFile(dir / "child.txt");
  EXPECT_NE(child.find(" icanon"), std::string::npos) << child;
  EXPECT_EQ(child.find("-icanon"), std::string::npos) << child;
  EXPECT_EQ(child.find("-echo "), std::string::npos) << child;
}

// Whether the system lets a program put keys back into its terminal's input.
bool PutBackAllowed() {
  const std::string setting = ReadFile("/proc/sys/dev/tty/legacy_tiocsti");
  return setting.empty() || setting[0] != '0';
}

// The gate run against terminals that answer late or not at all, with keys
// typed around the answers: no answer is ever left in the input, the keys
// are.
TEST_F(TerminalRun, NoAnswerIsLeftForTheShellAndTypedKeysAre) {
  if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  const std::string put_back = PutBackAllowed() ? "ab" : "";
  struct Case {
    const char* what;
    bool answers;                // the harness answers at once
    std::vector<Typing> typing;  // after the questions
    std::string left;
  };
  const Case cases[] = {
      {"in time, keys after", true, {{"\x1b[6n", "ab\r"}}, "ab\n"},
      {"late, keys before and after",
       false,
       {{"\x1b[6n", "ab"}, {"\x1b[6n", "\x1b[5;1R\x1b[?6ccd\r", 600}},
       put_back + "cd\n"},
      {"only the position, late", false, {{"\x1b[6n", "\x1b[5;1R", 500}}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (!k.answers) options.cursor_answer.reset();
    options.answer_attributes = k.answers;
    options.typing = k.typing;
    const PtyResult run = RunInPty(TAVRIMEX_BINARY, options);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.left_input, k.left);
    VtScreen vt(options.rows);
    vt.Feed(run.output);
    ExpectLeftAsFound(run, vt);
    const int row = FindRow(vt, "Tavrimex Date");
    ExpectDates(vt, row);
    if (k.answers) {
      EXPECT_EQ(row, 1);
    }
  }
}

// A roll-over on a terminal, started on its bottom row, whose run is
// disturbed as users disturb it. The archiver writes text and colours to
// the terminal when NOISE is set, and takes a while. Whatever happened, the
// final screen is the one an undisturbed run leaves, and the terminal is
// left as it was found.
class DisturbedRollOver : public ::testing::Test {
 protected:
  DisturbedRollOver() {
    MakeDir(dir / "bin");
    ::symlink(TAVRIMEX_BINARY, (dir / "bin/tavrimex").c_str());
    WriteScript(dir / "bin/arch",
                "if [ -n \"$NOISE\" ]; then\n"
                "  printf 'sh: 1: rar: not found\\n\\033[31;44mred on blue\\n' >&2\n"
                "fi\n"
                "sleep 0.4\n"
                "exec zip \"$@\"\n");
    WriteFile(dir / "bin/TAVRIMEX.CFG", dir / "bin/arch\r\n-q\r\n");
    options.env = BaseEnvironment();
    options.env["PATH"] = dir / "bin" + ":/usr/bin:/bin";
    options.env["TZ"] = "UTC";
    options.cwd = dir.path();
    options.args = {"CALLER1"};
    options.cursor_answer = TerminalPosition{options.rows, 1};
    pinned = PinClock(options.env, "1995-03-01 00:05:12");
  }

  void SetUp() override {
    if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  }

  // Runs on a fresh log; gives the terminal as the run left it.
  VtScreen Run(PtyResult& run) {
    WriteFile(dir / "CALLER1", "02-28-95 (23:10) caller\r\n03-01-95 (00:01) today\r\n");
    ::unlink((dir / "0295C001.zip").c_str());
    ::unlink((dir / "TAVRIMEX.LCK").c_str());  // this month not yet rolled
    run = RunInPty(TAVRIMEX_BINARY, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(SameModes(run.before, run.after)) << "terminal modes not restored";
    VtScreen vt(options.rows, options.columns);
    vt.PlaceCursor(1, options.rows);
    vt.Feed(run.output);
    EXPECT_EQ(vt.unknown_sequences(), std::vector<std::string>{});
    return vt;
  }

  static void ExpectSameScreen(const VtScreen& vt, const VtScreen& want) {
    for (int row = 1; row <= want.rows(); ++row) {
      EXPECT_EQ(vt.RowText(row), want.RowText(row)) << "row " << row;
      for (int c = 1; c <= want.columns(); ++c) {
        ASSERT_EQ(vt.At(c, row), want.At(c, row)) << c << "," << row;
      }
    }
    EXPECT_EQ(vt.cursor_row(), want.cursor_row());
    EXPECT_EQ(vt.cursor_column(), want.cursor_column());
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_EQ(vt.cursor_style(), 0) << "the user's own cursor";
    EXPECT_TRUE(vt.attributes_reset());
  }

  ScratchDir dir;
  RunOptions options;
  bool pinned = true;
};

// On a terminal wider than the program's 80 columns, a roll-over (with a
// long archiver command) draws in its 80 and nothing beyond: the screen at
// 120x40 is the one at 80x40 cell for cell, the columns past 80 blank.
TEST_F(DisturbedRollOver, AWiderTerminalChangesNothingBeyondColumn80) {
  WriteFile(dir / "bin/TAVRIMEX.CFG",
            dir / "bin/arch" + " " + std::string(150, 'x') + "=1 \r\n-q\r\n");
  test::WriteScript(dir / "bin/arch", "shift; exec zip \"$@\"");
  options.rows = 40;
  options.cursor_answer = TerminalPosition{40, 1};
  PtyResult narrow_run;
  const VtScreen narrow = Run(narrow_run);
  options.columns = 120;
  PtyResult wide_run;
  const VtScreen wide = Run(wide_run);
  const VtScreen blank(40, 120);
  for (int row = 1; row <= 40; ++row) {
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(wide.At(c, row), narrow.At(c, row)) << c << "," << row;
    for (int c = 81; c <= 120; ++c) ASSERT_EQ(wide.At(c, row), blank.At(c, row)) << c << "," << row;
  }
  EXPECT_NE(FindRow(wide, "Normal Program"), 0);
}

TEST_F(DisturbedRollOver, TheFinalScreenIsTheUndisturbedOne) {
  PtyResult quiet;
  const VtScreen want = Run(quiet);
  EXPECT_EQ(want.RowText(FindRow(want, "Normal Program")), " Normal Program Termination!");
  EXPECT_EQ(quiet.left_input, "");

  struct Case {
    const char* what;
    bool noise, as_job;
    bool answers;  // else the terminal never answers: the run waits for a late answer
    std::vector<Typing> typing;
    std::string left;  // for the shell
    int stops = 0;
  };
  const Case cases[] = {
      {"the archiver writes text and colours", true, false, true, {}, ""},
      {"keys and Enter typed while it runs",
       true,
       false,
       true,
       {{"red on blue", "typed\r"}, {"red on blue", "\r"}},
       "typed\n\n"},
      {"stopped and continued while the archiver runs",
       true,
       true,
       true,
       {{"red on blue", "\x1a"}},
       "",
       1},
      // Before the archiver starts, the run waits for the answer a while.
      {"stopped and continued while it waits",
       false,
       true,
       false,
       {{"Please wait!", "\x1a"}},
       "",
       1},
      // Then its next write stops it again (SIGTTOU), until it is brought
      // to the foreground.
      {"stopped, continued in the background with tostop, then in the foreground",
       false,
       true,
       false,
       {{"Please wait!", "\x1a"}},
       "",
       2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.noise) {
      options.env["NOISE"] = "1";
    } else {
      options.env.erase("NOISE");
    }
    options.cursor_answer.reset();
    if (k.answers) options.cursor_answer = TerminalPosition{options.rows, 1};
    options.answer_attributes = k.answers;
    options.as_job = k.as_job;
    options.background_first = options.tostop = k.stops == 2;
    options.typing = k.typing;
    PtyResult run;
    const VtScreen vt = Run(run);
    ExpectSameScreen(vt, want);
    EXPECT_EQ(run.left_input, k.left);
    EXPECT_EQ(run.stops, k.stops);

    if (!k.as_job) continue;
    // At the stop the shell had the terminal as the run found it.
    EXPECT_TRUE(SameModes(run.at_stop, run.before)) << "modes at the stop";
    if (k.noise) continue;  // the archiver's colours are its own
    const std::size_t stop = run.output.find(kStoppedLine);
    EXPECT_NE(stop, std::string::npos);
    if (stop == std::string::npos) continue;
    VtScreen at_stop(options.rows);
    at_stop.Feed(run.output.substr(0, stop));
    EXPECT_TRUE(at_stop.cursor_visible());
    EXPECT_TRUE(at_stop.attributes_reset());
  }
}

TEST_F(DisturbedRollOver, IntoAFileNoEscapeByteComesFromTheRun) {
  options.env["NOISE"] = "1";
  WriteFile(dir / "CALLER1", "02-28-95 (23:10) caller\r\n03-01-95 (00:01) today\r\n");
  const PipedResult run = RunPiped(TAVRIMEX_BINARY, options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("Normal Program Termination!"), std::string::npos);
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
}

// The sysop's terminal around a roll-over: what it showed above the run
// stays through the repaints after the archiver and after a stop, the
// shell's text at a stop lands below the run's rows, and a resize leaves no
// stale rows. One row per disturbance.
TEST_F(DisturbedRollOver, TheSysopsRowsStayAndTheRunsRowsAreRedrawnWhereTheyStand) {
  PtyResult quiet;
  const VtScreen undisturbed = Run(quiet);  // started on the bottom row
  struct Case {
    const char* what;
    bool as_job;
    int start_row;
    std::vector<Typing> typing;
  };
  std::vector<Typing> stop = {{"Please wait!", "\x1a"}};
  std::vector<Typing> resize = {{"Please wait!", ""}};
  resize[0].resize_to = 20;
  const Case cases[] = {
      {"the archiver ran", false, 5, {}},
      {"stopped and continued while the archiver runs", true, 5, stop},
      {"resized to 20 rows while the archiver runs", false, 25, resize},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    options.as_job = k.as_job;
    options.typing = k.typing;
    options.cursor_answer = TerminalPosition{k.start_row, 1};
    options.shown_before.clear();
    for (int row = 1; row < k.start_row && k.start_row < options.rows; ++row) {
      options.shown_before.push_back("$ before " + std::to_string(row));
    }
    PtyResult run;
    Run(run);
    const VtScreen& vt = run.terminal;
    const int summary = FindRow(vt, "Normal Program Termination!");
    const int box_bottom = FindRow(vt, "\u2514");
    EXPECT_EQ(vt.RowText(summary), " Normal Program Termination!");
    EXPECT_EQ(vt.RowText(summary + 2), " Tavrimex updated CALLER1 file");
    if (!options.shown_before.empty()) {
      // Rows 1 to 3 are the sysop's; row 4, above the run's first, is
      // blanked by the start.
      for (int row = 1; row < k.start_row - 1; ++row) {
        EXPECT_EQ(vt.RowText(row), "$ before " + std::to_string(row)) << "row " << row;
      }
    }
    if (k.as_job) {
      // Stopped, the cursor stood below the run's rows, where the shell's
      // text goes.
      const VtScreen& at_stop = run.at_stop_screen;
      EXPECT_GT(at_stop.cursor_row(), FindRow(at_stop, "\u2514"));
      EXPECT_EQ(at_stop.cursor_column(), 1);
      EXPECT_EQ(run.stops, 1);
    }
    if (k.typing.empty() || k.as_job) continue;
    // Resized: the terminal shows the undisturbed run's last rows, no more.
    ASSERT_EQ(vt.rows(), 20);
    const int off = undisturbed.rows() - vt.rows();
    for (int row = 1; row <= vt.rows(); ++row) {
      EXPECT_EQ(vt.RowText(row), undisturbed.RowText(row + off)) << "row " << row;
    }
    EXPECT_EQ(box_bottom, FindRow(undisturbed, "\u2514") - off);
  }
}

}  // namespace
}  // namespace tavrimex::test
