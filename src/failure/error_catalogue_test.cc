#include "failure/error_catalogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "failure/session.h"
#include "os/run_end.h"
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

using test::kReturned;
constexpr int kFollows = 0;  // the piece goes on where the one before ended
const std::string kSep(kSeparatorLine);
const std::string kHeader = "Tavrimex Error: 03-01-1995 - 00:05:10";
const std::string kNodeDetail =
    "node 1: /BBS/NODE1/CALLER1: the number that ends the name is not a node from 0 to 999";

// A text on the error screen: where it starts and the colour it is in.
struct Piece {
  int row;
  int column;
  std::string text;
  int colour;
};

struct Case {
  const char* name;
  Condition condition;
  std::vector<Piece> screen;  // everything above the banner
  int box_top;
  std::vector<std::string> record;  // the lines after the header
  // What the caller says failed (empty: the condition's own words), and
  // the record's last line before its separator, which also ends the run.
  std::string given;
  std::string detail;
  bool in_working_folder = false;  // else the record goes to the program's folder
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The screen of a condition with one title line.
std::vector<Piece> OneTitle(int title_column, const std::string& title, int message_column,
                            const std::string& message) {
  return {{2, title_column, title, 14},
          {4, message_column, message, 140},
          {6, 32, "Program Aborted!", 12}};
}

// The state every case runs with: a program folder "HOME/" below the
// working folder, a split log path and an archiver command.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"BadCommandLine",
       Condition::kBadCommandLine,
       {{2, 19, "You have made a command line option error!", 12},
        {4, 10, "Syntax: ", 11},
        {4, kFollows, "TAVRIMEX", 15},
        {4, kFollows, " C:\\PCB\\MAIN\\CALLER1", 14},
        {4, kFollows, " [C:\\PCB\\LOGS\\CALLS.SAV]", 15},
        {6, 10, "C:\\PCB\\MAIN\\CALLER1", 15},
        {6, kFollows, " is path and file name for CALLERn file.", 14},
        {7, 21, "(", 14},
        {7, kFollows, "destination of CALLERn when archived", 11},
        {7, kFollows, ")", 14},
        {9, 11, "C:\\PCB\\LOGS\\CALLS.SAV", 15},
        {9, kFollows, " is the optional path and file name of", 14},
        {10, 17, "your CALLS.SAV file. May be numbered as needed.", 14},
        {12, 18, "Command line option Error. Option(s) omitted!", 140},
        {14, 32, "Program Aborted!", 12}},
       16,
       {"Command line option Error. Option(s) omitted!"},
       {},
       "node 1: no caller log named (usage: tavrimex CALLERLOG [COUNTFILE])"},
      {"SelfNotFound",
       Condition::kSelfNotFound,
       OneTitle(25, "Program search for self error!", 19,
                "Could not locate TAVRIMEX.EXE's directory!"),
       8,
       {"Could not locate TAVRIMEX.EXE's directory!"},
       "the program's own file is neither in /work nor along PATH",
       "node 1: the program's own file is neither in /work nor along PATH"},
      {"ConfigMissing",
       Condition::kConfigMissing,
       OneTitle(18, "TAVRIMEX.CFG not found in current directory.", 16,
                "Error Opening HOME/TAVRIMEX.CFG. File not found!"),
       8,
       {"Error Opening HOME/TAVRIMEX.CFG. File not found!"},
       "/h/TAVRIMEX.CFG: No such file or directory",
       "node 1: /h/TAVRIMEX.CFG: No such file or directory",
       true},
      {"ArchivingFailed",
       Condition::kArchivingFailed,
       OneTitle(32, "Archiving Error!", 23, "Error archiving /BBS/NODE1/CALLER1"),
       8,
       {"Error archiving /BBS/NODE1/CALLER1"},
       {},
       "node 1: the archiver could not be started"},
      {"FreeSpaceShort",
       Condition::kFreeSpaceShort,
       OneTitle(27, "Archiving Free Space Error!", 24, "/BBS/NODE1/CALLER1. Free space<<"),
       8,
       {"Free space must be equal to CALLERn", "/BBS/NODE1/CALLER1. Free space<<"},
       "/b/CALLER1: 7 bytes, and its file system has 6 bytes free",
       "node 1: /b/CALLER1: 7 bytes, and its file system has 6 bytes free"},
      {"NodeOutOfRange",
       Condition::kNodeOutOfRange,
       OneTitle(32, "Caller ID Error!", 21, "CALLER ID must be in range of 0 to 999"),
       8,
       {"CALLER ID must be in range of 0 to 999"},
       {},
       "node 1: /BBS/NODE1/CALLER1: the number that ends the name is not a node from 0 to 999"},
      {"ConfigReadFailed",
       Condition::kConfigReadFailed,
       OneTitle(28, "HOME/TAVRIMEX.CFG Error!", 22, "HOME/TAVRIMEX.CFG error closing file!"),
       8,
       {"HOME/TAVRIMEX.CFG error closing file!"},
       "/h/TAVRIMEX.CFG: Input/output error",
       "node 1: /h/TAVRIMEX.CFG: Input/output error"},
      // Names the log by the path the command line gave (set to CALLER1 below).
      {"LogNotFound",
       Condition::kLogNotFound,
       {{2, 30, "CALLER1 not located!", 14},
        {4, 24, "File was either moved or deleted!", 14},
        {6, 20, "*** WARNING *** File CALLER1 not located", 140},
        {8, 32, "Program Aborted!", 12}},
       10,
       {"Tavrimex did not perform any operations!", "*** WARNING *** File CALLER1 not located"},
       {},
       "node 1: CALLER1: not found"},
      {"NewLogCloseFailed",
       Condition::kNewLogCloseFailed,
       OneTitle(28, "/BBS/NODE1/CALLER1 Error!", 19, "/BBS/NODE1/CALLER1 error closing new file!"),
       8,
       {"/BBS/NODE1/CALLER1 error closing new file!"},
       "/b/CALLER.$$~: No space left on device",
       "node 1: /b/CALLER.$$~: No space left on device"},
      {"ArchiverExitCode",
       Condition::kArchiverExitCode,
       OneTitle(31, "/USR/BIN/ZIP Error!", 13,
                "/USR/BIN/ZIP had exit error. Check operation manually!"),
       8,
       {"/USR/BIN/ZIP had exit error. Check operation manually!"},
       {},
       "node 1: /USR/BIN/ZIP: the archiver failed"},
      {"ConfigInvalid",
       Condition::kConfigInvalid,
       OneTitle(28, "HOME/TAVRIMEX.CFG Error!", 13,
                "HOME/TAVRIMEX.CFG line 2 is longer than 24 characters!"),
       8,
       {"HOME/TAVRIMEX.CFG line 2 is longer than 24 characters!"},
       "/h/TAVRIMEX.CFG: line 2 is longer than 24 characters",
       "node 1: /h/TAVRIMEX.CFG: line 2 is longer than 24 characters"},
  };
  return cases;
}

std::unique_ptr<TestRun> MakeRun(std::uint8_t video_mode = ScreenModel::kColorMode) {
  auto run = std::make_unique<TestRun>(video_mode);
  run->session->console.DetectDisplay();
  RunState& st = run->state();
  st.run_date = {1995, 3, 1};
  st.run_time = {0, 5, 10};
  st.installation.home_dir = "HOME/";
  MakeDir(run->dir / "home");
  st.installation.log_path = "/BBS/NODE1/CALLER1";
  st.installation.archiver_command = "/USR/BIN/ZIP";
  st.installation.node_label = "node 1";
  return run;
}

int Raise(TestRun& run, Condition condition, const std::string& given = {},
          std::string* detail = nullptr) {
  RunFacts facts = FactsOf(run.state());
  facts.detail = given;
  facts.config_problem = "line 2 is longer than 24 characters";
  try {
    RaiseError(*run.session, condition, facts);
  } catch (const RunEnd& end) {
    if (detail) *detail = end.detail;
    return end.exit_code;
  }
  return test::kReturned;
}

std::uint8_t Attribute(int colour, bool mono) {
  if (mono) return 0x07;
  return static_cast<std::uint8_t>(colour > 15 ? 0x80 | (colour & 0x0F) : colour);
}

// Every row above the box holds exactly its pieces, each in its colour (no
// colour at all on a monochrome display); the centred box follows.
void ExpectScreen(const ScreenModel& screen, const Case& c, bool mono) {
  std::vector<std::string> rows(c.box_top, std::string(80, ' '));
  int column = 1;
  for (const Piece& p : c.screen) {
    if (p.column != kFollows) column = p.column;
    rows[p.row].replace(column - 1, p.text.size(), p.text);
    for (std::size_t i = 0; i < p.text.size(); ++i) {
      ASSERT_EQ(screen.At(column + static_cast<int>(i), p.row).attribute, Attribute(p.colour, mono))
          << "row " << p.row << " column " << column + i;
    }
    column += static_cast<int>(p.text.size());
  }
  for (int row = 1; row < c.box_top; ++row) {
    EXPECT_EQ(RowText(screen, row), rows[row]) << "row " << row;
  }
  EXPECT_EQ(RowText(screen, c.box_top, 1, 19), std::string(18, ' ') + "\xDA");
  EXPECT_EQ(screen.At(63, c.box_top + 3).glyph, 0xD9);
  EXPECT_EQ(RowTrimmed(screen, c.box_top + 4), "");
  EXPECT_EQ(screen.CursorRow(), c.box_top + 4);
}

class CatalogueTest : public ::testing::TestWithParam<std::tuple<Case, std::uint8_t>> {};

TEST_P(CatalogueTest, ShowsItsScreenAndAppendsItsRecord) {
  const auto& [c, mode] = GetParam();
  auto run = MakeRun(mode);
  // Whatever the screen showed before goes.
  run->screen.Write(std::string(200, 'x'));
  // Start-up raises it, before the log's path is split.
  if (c.condition == Condition::kLogNotFound) run->state().installation.log_path = "CALLER1";
  std::string detail;
  ASSERT_EQ(Raise(*run, c.condition, c.given, &detail), 1);
  ExpectScreen(run->screen, c, mode == ScreenModel::kMonochromeMode);
  EXPECT_EQ(detail, c.detail);

  std::vector<std::string> record = {kSep, kHeader};
  record.insert(record.end(), c.record.begin(), c.record.end());
  record.push_back(c.detail);
  record.push_back(kSep);
  const std::string there = c.in_working_folder ? run->dir.path() : run->dir / "home";
  const std::string not_there = c.in_working_folder ? run->dir / "home" : run->dir.path();
  EXPECT_EQ(ReadFile(there + "/TAVRIMEX.ERR"), Lines(record));
  EXPECT_FALSE(Exists(not_there + "/TAVRIMEX.ERR"));
  EXPECT_FALSE(run->session->error_log.is_open());
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, CatalogueTest,
    ::testing::Combine(::testing::ValuesIn(Cases()),
                       ::testing::Values(ScreenModel::kColorMode, ScreenModel::kMonochromeMode)),
    [](const auto& info) {
      const bool mono = std::get<1>(info.param) == ScreenModel::kMonochromeMode;
      return std::string(std::get<0>(info.param).name) + (mono ? "Mono" : "Colour");
    });

TEST(RaiseErrorTest, LogLiesInTheWorkingFolderUntilTheProgramFolderIsKnown) {
  auto run = MakeRun();
  run->state().installation.home_dir.clear();
  ASSERT_EQ(Raise(*run, Condition::kSelfNotFound), 1);
  EXPECT_EQ(ReadFile(run->dir / "TAVRIMEX.ERR"),
            Lines({kSep, kHeader, "Could not locate TAVRIMEX.EXE's directory!",
                   "node 1: the program's own file is neither in the working folder nor along "
                   "PATH: start it by its path",
                   kSep}));
  EXPECT_FALSE(Exists(run->dir / "home/TAVRIMEX.ERR"));
}

// Into a present log the record is appended; a new one starts with a
// separator line.
TEST(RaiseErrorTest, AppendsToAPresentLogAndKeepsItsContent) {
  auto run = MakeRun();
  const std::string old =
      kSep + "\r\nTavrimex Error: 02-01-1995 - 00:05:00\r\nold\r\n" + kSep + "\r\n";
  WriteFile(run->dir / "home/TAVRIMEX.ERR", old);
  ASSERT_EQ(Raise(*run, Condition::kFreeSpaceShort, "full"), 1);
  EXPECT_EQ(ReadFile(run->dir / "home/TAVRIMEX.ERR"),
            old + Lines({kHeader, "Free space must be equal to CALLERn",
                         "/BBS/NODE1/CALLER1. Free space<<", "node 1: full", kSep}));
}

TEST(RaiseErrorTest, AHeldFailureJustBeforeDoesNotEmptyThePresentLog) {
  auto run = MakeRun();
  WriteFile(run->dir / "home/TAVRIMEX.ERR", "old\r\n");
  TextFile other(run->platform);
  other.SetName("MISSING");
  ASSERT_EQ(other.TryOpen(), 2);
  ASSERT_EQ(Raise(*run, Condition::kNodeOutOfRange), 1);
  EXPECT_EQ(ReadFile(run->dir / "home/TAVRIMEX.ERR"),
            Lines({"old", kHeader, "CALLER ID must be in range of 0 to 999", kNodeDetail, kSep}));
}

// 80 and 81 characters would be centred at column 0, which the cursor
// ignores: the message starts at column 1. The title is centred as usual.
TEST(RaiseErrorTest, MessageOfEightyOrEightyOneCharactersStartsAtColumnOne) {
  for (std::size_t length : {80u, 81u}) {
    SCOPED_TRACE(length);
    auto run = MakeRun();
    const std::string suffix = " had exit error. Check operation manually!";
    run->state().installation.archiver_command = "/" + std::string(length - suffix.size() - 1, 'A');
    const std::string message = run->state().installation.archiver_command + suffix;
    ASSERT_EQ(message.size(), length);
    ASSERT_EQ(Raise(*run, Condition::kArchiverExitCode), 1);
    EXPECT_EQ(RowText(run->screen, 4, 1, 80), message.substr(0, 80));
    EXPECT_EQ(run->screen.At(1, 4).attribute, 0x8C);
    // An 81st character goes on at column 1 of the next row.
    EXPECT_EQ(RowTrimmed(run->screen, 5), message.substr(80));
    const std::string title = run->state().installation.archiver_command + " Error!";
    const int column = 40 - static_cast<int>(title.size() / 2);
    EXPECT_EQ(RowText(run->screen, 2, column, column + static_cast<int>(title.size()) - 1), title);
  }
}

// The message is one text of 255 characters; the path in the title is not
// cut, whatever its length.
TEST(RaiseErrorTest, LongPathIsWholeInTheTitleAndTheMessageKeepsItsFirst255) {
  auto run = MakeRun();
  const std::string dir = "/" + std::string(150, 'D') + "/";
  run->state().installation.log_path = dir + "CALLER1";
  ASSERT_EQ(Raise(*run, Condition::kNewLogCloseFailed, "full"), 1);
  const std::string title = dir + "CALLER1 Error!";
  std::string shown;
  for (int row = 2; row <= 4; ++row) shown += RowText(run->screen, row);
  EXPECT_EQ(shown.substr(0, title.size()), title);

  const std::string message = (dir + "CALLER1 error closing new file!").substr(0, 255);
  EXPECT_EQ(ReadFile(run->dir / "home/TAVRIMEX.ERR"),
            Lines({kSep, kHeader, message, "node 1: full", kSep}));
}

// A break while the record is written waits until the record is whole, and
// then ends the run as a break.
TEST(RaiseErrorTest, ABreakWhileTheRecordIsWrittenWaitsForItsLastLine) {
  auto run = MakeRun();
  run->brk.pending = true;
  EXPECT_EQ(Raise(*run, Condition::kNodeOutOfRange), 255);
  EXPECT_EQ(ReadFile(run->dir / "home/TAVRIMEX.ERR"),
            Lines({kSep, kHeader, "CALLER ID must be in range of 0 to 999", kNodeDetail, kSep}));
  EXPECT_TRUE(run->screen.break_check());
}

// The log cannot be opened: the run ends with that failure's number before
// the screen is touched, so the exit handler's report follows what it shows.
TEST(RaiseErrorTest, UnopenableLogEndsTheRunWithItsNumberBeforeTheScreenChanges) {
  auto run = MakeRun();
  WriteFile(run->dir / "plain", "not a folder\r\n");
  run->state().installation.home_dir = "PLAIN/";
  run->screen.Write("Working...");
  EXPECT_EQ(Raise(*run, Condition::kConfigReadFailed), 3);
  EXPECT_EQ(RowTrimmed(run->screen, 1), "Working...");
  EXPECT_EQ(run->screen.CursorColumn(), 11);
}

}  // namespace
}  // namespace tavrimex
