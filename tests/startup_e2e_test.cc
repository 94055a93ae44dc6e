// The built program in a pseudo-terminal with its date pinned: the gate on
// an ordinary day, the help screen, and the error screens of start-up, as a
// sysop sees them, and the terminal left as it was found.

#include <gtest/gtest.h>
#include <unistd.h>

#include "os/dos_path.h"
#include "pty_run.h"
#include "test_run.h"
#include "vt_screen.h"

namespace tavrimex {
namespace {

using test::Exists;

using test::MakeDir;
using test::ReadFile;
using test::RunInPty;
using test::RunOptions;
using test::ScratchDir;
using test::VtScreen;
using test::WriteFile;

// Starts the built program in a scratch folder at a fixed date and checks its exit code, the
// screen it draws and the error record it leaves. The fixture lays out a `bin` folder with a link
// to the program and its configuration, and a caller log in the working folder. A test on the
// terminal goes through Run, which replays the output on a model screen, checks that the terminal
// was left as found, and keeps the raw result for the test to read. Options and files carry over
// between runs of one test, so a loop over cases has to undo what each case changed.
constexpr int kRed = 4, kLightCyan = 11, kLightRed = 12, kYellow = 14, kWhite = 15;

class StartUpE2eTest : public ::testing::Test {
 public:
  void SetUp() override {
    MakeDir(dir / "bin");
    ASSERT_EQ(::symlink(TAVRIMEX_BINARY, (dir / "bin/tavrimex").c_str()), 0);
    WriteFile(dir / "bin/TAVRIMEX.CFG", "zip\r\n-q\r\n");
    WriteFile(dir / "CALLER1", "02-28-95 (23:10) caller\r\n");
    options.env = test::BaseEnvironment();
    // `/` binds before `+`, so this is the `bin` folder followed by the system's. It comes first
    // so that the search finds the link, whose folder holds the configuration, before an installed
    // copy.
    options.env["PATH"] = dir / "bin" + ":/usr/bin:/bin";
    options.env["TZ"] = "UTC";
    options.cwd = dir.path();
    // Row first, then column, while PlaceCursor in Run takes the column first. Both must name the
    // same spot, or the replayed screen would not match what the program was told.
    options.cursor_answer = test::TerminalPosition{5, 1};
  }

  // Runs on `date` in the terminal; gives what the terminal shows.
  VtScreen Run(const std::string& date, std::vector<std::string> args) {
    // Run returns a value, so gtest's ASSERT macros cannot be used in it. Without the clock, the
    // test is marked failed and gets a blank screen, and `result` keeps its former content.
    if (!test::PinClock(options.env, date)) {
      ADD_FAILURE() << "libfaketime is not installed";
      return VtScreen();
    }
    options.args = std::move(args);
    result = RunInPty(TAVRIMEX_BINARY, options);
    VtScreen vt(options.rows);
    vt.PlaceCursor(1, 5);
    vt.Feed(result.output);
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(test::SameModes(result.before, result.after));
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_TRUE(vt.attributes_reset());
    EXPECT_TRUE(vt.unknown_sequences().empty());
    return vt;
  }

  // The text from `column` on, as the terminal shows it.
  static std::string From(const VtScreen& vt, int row, int column) {
    std::string text;
    for (int c = column; c <= vt.columns(); ++c) {
      const char32_t cp = vt.At(c, row).code_point;
      // One character for each cell, so that positions in the text still match columns.
      text += cp < 128 ? static_cast<char>(cp) : '?';
    }
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
    return text.erase(text.find_last_not_of(' ') + 1);
  }

  std::string ErrorLog(const std::string& folder) { return ReadFile(folder + "/TAVRIMEX.ERR"); }

  ScratchDir dir;
  RunOptions options;
  test::PtyResult result;
};

TEST_F(StartUpE2eTest, TheGateShowsTheDatesOnOrdinaryDays) {
  // The last day of December makes the next roll-over cross into a new year.
  VtScreen vt = Run("1995-12-31 10:00:00", {"CALLER1"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(vt.RowText(5), "          Tavrimex Date: 12-31-1995");
  EXPECT_EQ(vt.RowText(6), "          Next Rollover: 01-01-1996");
  EXPECT_EQ(vt.ColourAt(11, 5), kWhite);
  // Both labels are 15 characters long with their space, so the dates start at column 11 + 15 =
  // 26.
  EXPECT_EQ(vt.ColourAt(26, 5), kYellow);
  EXPECT_EQ(vt.ColourAt(11, 6), kLightRed);
  EXPECT_EQ(vt.ColourAt(26, 6), kLightCyan);
  // Three rows down, one empty line, and the exit handler's line end.
  EXPECT_EQ(vt.cursor_row(), 12);
  EXPECT_FALSE(Exists(dir / "TAVRIMEX.ERR"));
}

TEST_F(StartUpE2eTest, NoArgumentShowsTheHelpScreen) {
  VtScreen vt = Run("1995-03-14 08:00:00", {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(From(vt, 2, 19), "You have made a command line option error!");
  EXPECT_EQ(vt.ColourAt(19, 2), kLightRed);
  EXPECT_EQ(From(vt, 4, 10), "Syntax: TAVRIMEX C:\\PCB\\MAIN\\CALLER1 [C:\\PCB\\LOGS\\CALLS.SAV]");
  EXPECT_EQ(vt.ColourAt(10, 4), kLightCyan);
  // "Syntax: " fills columns 10 to 17 and the program's name 18 to 25, so the colour has already
  // changed on the space at 26.
  EXPECT_EQ(vt.ColourAt(18, 4), kWhite);
  EXPECT_EQ(vt.ColourAt(26, 4), kYellow);
  EXPECT_EQ(From(vt, 7, 21), "(destination of CALLERn when archived)");
  EXPECT_EQ(vt.ColourAt(21, 7), kYellow);
  EXPECT_EQ(vt.ColourAt(22, 7), kLightCyan);
  EXPECT_EQ(From(vt, 10, 17), "your CALLS.SAV file. May be numbered as needed.");
  EXPECT_EQ(From(vt, 12, 18), "Command line option Error. Option(s) omitted!");
  EXPECT_EQ(vt.ColourAt(18, 12), kLightRed);
  EXPECT_TRUE(vt.BlinkAt(18, 12));
  EXPECT_EQ(From(vt, 14, 32), "Program Aborted!");
  EXPECT_FALSE(vt.BlinkAt(32, 14));
  // The centred box, drawn in code page 437's box glyphs.
  EXPECT_EQ(vt.At(19, 16).code_point, U'\u250C');
  EXPECT_EQ(vt.At(63, 16).code_point, U'\u2510');
  EXPECT_EQ(vt.At(63, 17).code_point, U'\u2502');
  EXPECT_EQ(vt.At(31, 17).code_point, U'\u2665');
  EXPECT_EQ(vt.ColourAt(31, 17), kRed);
  EXPECT_EQ(vt.At(19, 19).code_point, U'\u2514');
  // Before the program's folder is known, the record goes to the working folder.
  EXPECT_NE(ErrorLog(dir.path())
                .find("Tavrimex Error: 03-14-1995 - 08:00:00\r\n"
                      "Command line option Error. Option(s) omitted!\r\n"),
            std::string::npos);
}

TEST_F(StartUpE2eTest, StartUpErrorScreens) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // A lambda without captures converts to this plain pointer; it gets the fixture so that it can
    // change the options or the files before the run.
    void (*prepare)(StartUpE2eTest&);
    std::string title;
    std::string message;
    std::string detail;  // on standard error after "tavrimex: ", and in the record
    // True when the record is expected in the program's own folder, false for the working folder.
    bool in_home;
  };
  const std::string bin = dir / "bin";
  // The screen message shows the path in capitals, while the detail keeps the spelling that the
  // file system knows.
  const std::string upper_bin = UpperCase(bin);
  // The node number in the details follows the log's name: caller7 gives node 7, CALLER1 node 1.
  const Case cases[] = {
      // A PATH that holds no tavrimex, also where the package is installed.
      {"program not along PATH",
       {"CALLER1"},
       [](StartUpE2eTest& t) { t.options.env["PATH"] = t.dir / "nothing"; },
       "Program search for self error!",
       "Could not locate TAVRIMEX.EXE's directory!",
       "node 1: the program's own file is neither in " + dir.path() +
           " nor along PATH: start it by its path",
       false},
      {"configuration missing",
       {"CALLER1"},
       [](StartUpE2eTest& t) { ::unlink((t.dir / "bin/TAVRIMEX.CFG").c_str()); },
       "TAVRIMEX.CFG not found in current directory.",
       "Error Opening " + upper_bin + "/TAVRIMEX.CFG. File not found!",
       "node 1: " + bin + "/TAVRIMEX.CFG: No such file or directory",
       false},
      {"caller log missing",
       {"caller7"},
       [](StartUpE2eTest&) {},
       "CALLER7 not located!",
       "*** WARNING *** File CALLER7 not located",
       "node 7: " + dir.path() + "/caller7: No such file or directory",
       true},
      {"no such drive",
       {"C:\\BBS\\CALLER1"},
       [](StartUpE2eTest&) {},
       "Archiving Free Space Error!",
       "C:\\BBS\\CALLER1. Free space<<",
       "node 1: C:\\BBS\\CALLER1: a drive letter names no folder here",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare(*this);
    // The first of a month, because on an ordinary day the run ends at the gate with 0.
    VtScreen vt = Run("1995-03-01 00:05:10", c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(vt.RowText(2).substr(vt.RowText(2).find_first_not_of(' ')), c.title);
    // Centred text covers the middle of the row, so column 40 lies inside it whatever its length.
    EXPECT_EQ(vt.ColourAt(40, 2), kYellow);
    const int message_row = std::string(c.what) == "caller log missing" ? 6 : 4;
    // A message longer than a row goes on below it, from column 1.
    const std::vector<std::string> rows = test::WrappedRows(c.message);
    const int message_rows = static_cast<int>(rows.size());
    const std::string first_row = vt.RowText(message_row);
    EXPECT_EQ(first_row.substr(first_row.find_first_not_of(' ')), rows[0]);
    // Continued rows are compared untrimmed, which also proves that they start at column 1.
    for (int i = 1; i < message_rows; ++i) EXPECT_EQ(vt.RowText(message_row + i), rows[i]);
    EXPECT_TRUE(vt.BlinkAt(40, message_row));
    // One row lies between: a one-row message on row 4 puts this on row 6, a two-row message on
    // row 7.
    EXPECT_NE(vt.RowText(message_row + message_rows + 1).find("Program Aborted!"),
              std::string::npos);
    const std::string folder = c.in_home ? bin : dir.path();
    const std::string record = ErrorLog(folder);
    // rfind from position 0 can match only at the start, so the record must open with the line of
    // stars.
    EXPECT_EQ(record.rfind(std::string(62, '*') + "\r\n", 0), 0u) << record;
    EXPECT_NE(record.find(std::string("Tavrimex Error: 03-01-1995 - 00:05:10\r\n")),
              std::string::npos);
    EXPECT_NE(record.find(c.message + "\r\n" + c.detail + "\r\n" + std::string(62, '*') + "\r\n"),
              std::string::npos)
        << record;
    // Once the screen is restored, the same detail on standard error.
    EXPECT_NE(result.output.find("tavrimex: " + c.detail + "\r\n"), std::string::npos)
        << result.output;
    ::unlink((folder + "/TAVRIMEX.ERR").c_str());
    // Undoes what `prepare` may have changed, so that the next case starts from a working set-up.
    options.env["PATH"] = dir / "bin" + ":/usr/bin:/bin";
    WriteFile(dir / "bin/TAVRIMEX.CFG", "zip\r\n-q\r\n");
  }
}

TEST_F(StartUpE2eTest, PipedOutputIsPlainText) {
  // Run is not used here, so the clock is pinned directly.
  ASSERT_TRUE(test::PinClock(options.env, "1995-03-14 08:00:00"));
  options.args = {};
  const test::PipedResult piped = test::RunPiped(TAVRIMEX_BINARY, options);
  EXPECT_EQ(piped.exit_code, 1);
  EXPECT_EQ(piped.output.find('\x1b'), std::string::npos);
  EXPECT_NE(piped.output.find("Command line option Error. Option(s) omitted!"), std::string::npos);
  // Plain text drops the escape sequences but keeps the box glyphs.
  EXPECT_NE(piped.output.find("\u250C"), std::string::npos);
}

}  // namespace
}  // namespace tavrimex
