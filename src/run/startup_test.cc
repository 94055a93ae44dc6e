#include "run/startup.h"

#include <gtest/gtest.h>

#include "os/dos_path.h"
#include "os/run_end.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::MakeDir;
using test::ReadFile;
using test::RowText;
using test::TestRun;
using test::WriteFile;

using test::kReturned;

// Start-up as the run sequence begins it: the screen prepared, the stamp
// taken, then StartUp, whose installation goes into the run's state. Gives
// the exit code it ended the run with, or kReturned when it returned.
int StartUpIn(TestRun& run, const std::vector<std::string>& arguments) {
  return test::ExitCodeOf([&] {
    run.session->status.Started();
    const RunStamp stamp = TakeStamp(run.platform);
    run.state().run_date = stamp.date;
    run.state().run_time = stamp.time;
    const auto installation = StartUp(*run.session, {run.program_path, arguments}, stamp);
    // An empty result is a plain return and would read as kReturned; the throw lets the tests tell
    // the gate's end from a start-up that went on.
    if (!installation) throw RunEnd{0};  // the gate's end
    run.state().installation = *installation;
  });
}

// Gives each test an installed program with archiver zip and switches -q, and a one-line CALLER1.
// The date is not set here: tests that expect a roll-over rely on TestRun's own, 03-01-1995.
class StartUpTest : public ::testing::Test {
 protected:
  StartUpTest() {
    run.InstallProgram("zip\r\n-q\r\n");
    WriteFile(run.dir / "CALLER1", "02-28-95 (23:00) caller\r\n");
  }

  // Runs StartUp alone; gives the exit code it ended the run with, or
  // kReturned when it returned.
  int StartUpWith(const std::vector<std::string>& arguments) { return StartUpIn(run, arguments); }

  // Fits only failures after TAVRIMEX.CFG was found; earlier ones are recorded in the working
  // folder, run.dir.
  std::string HomeErrorLog() { return ReadFile(run.bin() + "/TAVRIMEX.ERR"); }
  // The installation holds its paths upper-cased while the files keep their spelling on disk, so
  // expected state goes through this and file reads do not.
  std::string Upper(const std::string& path) { return UpperCase(path); }

  // GoogleTest builds a new fixture for each test, so a changed date, PATH or file does not carry
  // over to the next.
  TestRun run;
};

TEST_F(StartUpTest, ReadsTheInstallationAndDrawsTheBanner) {
  run.screen.PlaceCursor(1, 5);
  ASSERT_EQ(StartUpWith({"caller1", run.dir / "calls.sav"}), kReturned);
  const RunState& st = run.state();
  EXPECT_EQ(st.installation.home_dir, Upper(run.bin()) + "/");
  EXPECT_EQ(st.installation.archiver_command, "zip");
  EXPECT_EQ(st.installation.archiver_switches, "-q");
  EXPECT_EQ(st.installation.log_path, "CALLER1");
  EXPECT_EQ(st.installation.count_file_path, Upper(run.dir / "calls.sav"));
  EXPECT_EQ(DateText(st.run_date), "03-01-1995");
  EXPECT_EQ(TimeText(st.run_time), "00:05:12");
  // The status row is the row the cursor stood on, R = 5, and the rest is placed from it: the box
  // ends on row 12 and the cursor rests on R + 8 = 13.
  EXPECT_EQ(run.session->status.row(), 5);
  EXPECT_EQ(RowText(run.screen, 5, 2, 11), "Working...");
  EXPECT_EQ(run.screen.At(2, 5).attribute, 0x0F);
  EXPECT_EQ(run.screen.At(1, 9).glyph, 0xDA);  // the box on rows R+4 to R+7
  EXPECT_EQ(run.screen.At(45, 12).glyph, 0xD9);
  EXPECT_EQ(run.screen.CursorRow(), 13);
  EXPECT_TRUE(run.screen.cursor_hidden());
}

// The cursor must come to rest on R + 8, which does not fit below row 25. The screen scrolls by 8,
// so R becomes 25 - 8 = 17 and the box takes rows 21 to 24.
TEST_F(StartUpTest, ScreenRowFollowsTheScrolledScreen) {
  run.screen.PlaceCursor(1, 25);
  ASSERT_EQ(StartUpWith({"CALLER1"}), kReturned);
  EXPECT_EQ(run.session->status.row(), 17);
  EXPECT_EQ(RowText(run.screen, 17, 2, 11), "Working...");
  EXPECT_EQ(run.screen.At(1, 21).glyph, 0xDA);
  EXPECT_EQ(run.screen.At(1, 24).glyph, 0xC0);
}

// The text starts in column 2 although the cursor stood in column 4. Its ten characters reach
// column 11, so of the old row only the "a" in column 1 is left.
TEST_F(StartUpTest, TopRowClearsFromTheCursor) {
  run.screen.Write("abcdefgh");
  run.screen.MoveCursor(4, 1);
  ASSERT_EQ(StartUpWith({"CALLER1"}), kReturned);
  EXPECT_EQ(RowText(run.screen, 1, 1, 11), "aWorking...");
}

// StartUp checks the argument before the day gate, so days 2 and 17 end with 1 too, not with 0.
// `other` needs no installed program, as the check comes before the search for it.
TEST_F(StartUpTest, NoArgumentIsABadCommandLineOnEveryDay) {
  for (int day : {1, 2, 17}) {
    TestRun other;
    other.SetDate(1995, 3, day);
    EXPECT_EQ(StartUpIn(other, {}), 1) << "day " << day;
    // The program's folder is not known yet: the record goes to the working folder.
    EXPECT_NE(ReadFile(other.dir / "TAVRIMEX.ERR").find("Option(s) omitted!"), std::string::npos);
  }
}

// Only the argument check and the look for a cut-off roll-over stand before the gate. Moving
// LocateHome or CheckCallerLog ahead of it would turn this 0 into a 1 with a record.
TEST_F(StartUpTest, OnOtherDaysNothingElseIsLookedAt) {
  run.SetDate(1995, 3, 2);
  std::remove((run.bin() + "/TAVRIMEX.CFG").c_str());
  run.host.env["PATH"] = "/nonexistent";
  EXPECT_EQ(StartUpWith({"NOSUCHLOG"}), 0);
  EXPECT_FALSE(Exists(run.dir / "TAVRIMEX.ERR"));
  EXPECT_FALSE(Exists(run.bin() + "/TAVRIMEX.ERR"));
}

// The two configurations name different archivers, so "here" instead of "zip" shows which folder
// was taken.
TEST_F(StartUpTest, TheCurrentFolderComesBeforePath) {
  WriteFile(run.dir / "TAVRIMEX", "");
  WriteFile(run.dir / "TAVRIMEX.CFG", "here\r\n");
  ASSERT_EQ(StartUpWith({"CALLER1"}), kReturned);
  EXPECT_EQ(run.state().installation.home_dir, Upper(run.dir.path()) + "/");
  EXPECT_EQ(run.state().installation.archiver_command, "here");
}

// Only the configuration is written to the folder, no program file, so the path has to be taken as
// given. The detour through ".." must be folded away in home_dir.
TEST_F(StartUpTest, StartedByAPathItsFolderIsTakenWithoutASearch) {
  MakeDir(run.dir / "board");
  WriteFile(run.dir / "board/TAVRIMEX.CFG", "own\n");
  run.program_path = run.dir / "board/../board/tavrimex";
  ASSERT_EQ(StartUpWith({"CALLER1"}), kReturned);
  EXPECT_EQ(run.state().installation.home_dir, Upper(run.dir / "board/"));
  EXPECT_EQ(run.state().installation.archiver_command, "own");
}

TEST_F(StartUpTest, OfTwoFoldersDifferingInCaseItsOwnAndTheOneNamedAreUsed) {
  const auto twins = [](TestRun& r) {
    for (const char* folder : {"bbs", "BBS"}) {
      MakeDir(r.dir / folder);
      WriteFile(r.dir / folder + "/TAVRIMEX.CFG", std::string(folder) + "\n");
      // One byte against none: with 0 bytes free the exit code tells which log was measured, since
      // 0 < 1 is short and ends with 1, while 0 < 0 is not and start-up returns.
      WriteFile(r.dir / folder + "/CALLER1", folder[0] == 'b' ? "x" : "");
    }
    r.program_path = r.dir / "bbs/tavrimex";
    r.host.free_space = 0;  // short only for the log with a byte in it
  };
  twins(run);
  // caller9 is missing, which forces a record. home_dir is upper-cased and so spells the other
  // twin's name; the record still has to land in bbs, which is why LocateHome calls KeepSpelling.
  ASSERT_EQ(StartUpWith({"caller9"}), 1);
  EXPECT_TRUE(Exists(run.dir / "bbs/TAVRIMEX.ERR"));
  EXPECT_FALSE(Exists(run.dir / "BBS/TAVRIMEX.ERR"));
  for (const char* folder : {"BBS", "bbs"}) {
    TestRun other;
    twins(other);
    EXPECT_EQ(StartUpIn(other, {other.dir / folder + "/CALLER1"}), folder[0] == 'b' ? 1 : kReturned)
        << folder;
    // Its own folder's configuration, whichever folder the log is in.
    if (folder[0] == 'B') {
      // Checked for this run only: the other one ends inside StartUp, before its installation
      // reaches the state.
      EXPECT_EQ(other.state().installation.archiver_command, "bbs");
    }
  }
}

TEST_F(StartUpTest, OddPathEntriesAreSkipped) {
  WriteFile(run.dir / "afile", "");
  // An empty entry, a plain file, another empty entry and a folder that does not exist stand
  // before the right one; none of them may end the search.
  run.host.env["PATH"] = ":" + (run.dir / "afile") + "::/nonexistent:" + run.bin();
  ASSERT_EQ(StartUpWith({"CALLER1"}), kReturned);
  EXPECT_EQ(run.state().installation.home_dir, Upper(run.bin()) + "/");
}

// A line is taken as written, or refused when cutting it to its capacity
// would run another command; a missing archiver is refused too.
TEST_F(StartUpTest, ConfigurationLinesAreTakenWholeOrRefused) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string file, command, switches;
    std::string refused;  // the record's message after the folder, when refused
  };
  const Case cases[] = {
      {"pack", "pack", "", ""},
      {"pack\r\n", "pack", "", ""},
      {"pack\r\n-a -b -c -d -e -f -g -h \r\nthird\r\n", "pack", "-a -b -c -d -e -f -g -h ", ""},
      {std::string(255, 'p') + "\r\n-x", std::string(255, 'p'), "-x", ""},
      {" pack \x1Amore\r\n", " pack ", "", ""},
      {"\x01\xFFz\rsw", "\x01\xFFz", "sw", ""},
      // A NUL byte would end the shell's command where it stands (a file
      // saved as UTF-16 holds one in every other byte).
      {std::string("\x01\xFF\x00z", 4) + "\rsw", "", "",
       "TAVRIMEX.CFG line 1 holds NUL bytes (saved as UTF-16?)!"},
      {std::string("\xFF\xFEz\0i\0p\0\r\0\n\0", 12), "", "",
       "TAVRIMEX.CFG line 1 holds NUL bytes (saved as UTF-16?)!"},
      {std::string("zip\n-q\0\n", 8), "", "",
       "TAVRIMEX.CFG line 2 holds NUL bytes (saved as UTF-16?)!"},
      // Written with a POSIX editor: LF alone ends a line, CR LF still does;
      // a byte-order mark at its start is no part of the archiver's name.
      {"zip\n-q -j\n", "zip", "-q -j", ""},
      {"zip\r\n-q\nthird\n", "zip", "-q", ""},
      {bom + "zip\r\n-q\r\n", "zip", "-q", ""},
      {bom + std::string(255, 'p'), std::string(255, 'p'), "", ""},
      {"", "", "", "TAVRIMEX.CFG line 1 (the archiver) is empty!"},
      {"\n-q\n", "", "", "TAVRIMEX.CFG line 1 (the archiver) is empty!"},
      {bom + "\r\n", "", "", "TAVRIMEX.CFG line 1 (the archiver) is empty!"},
      {std::string(256, 'p') + "\n-x\n", "", "",
       "TAVRIMEX.CFG line 1 is longer than 255 characters!"},
      // The mark is read besides the line's own capacity and one more
      // character: not a command cut to 255.
      {bom + std::string(256, 'p') + "\n-x\n", "", "",
       "TAVRIMEX.CFG line 1 is longer than 255 characters!"},
      {"zip\n-9 -X -D -o -n .zip -j -T\n", "", "",
       "TAVRIMEX.CFG line 2 is longer than 24 characters!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TestRun other;
    other.InstallProgram(c.file);
    WriteFile(other.dir / "CALLER1", "");
    if (!c.refused.empty()) {
      ASSERT_EQ(StartUpIn(other, {"CALLER1"}), 1);
      const std::string record = ReadFile(other.bin() + "/TAVRIMEX.ERR");
      EXPECT_NE(record.find(Upper(other.bin()) + "/" + c.refused + "\r\nnode 1: " + other.bin() +
                            "/TAVRIMEX.CFG: "),
                std::string::npos)
          << record;
      continue;
    }
    ASSERT_EQ(StartUpIn(other, {"CALLER1"}), kReturned);
    EXPECT_EQ(other.state().installation.archiver_command, c.command);
    EXPECT_EQ(other.state().installation.archiver_switches, c.switches);
  }
}

// ReadConfiguration asks for at most 3 + 255 + 1 = 259 characters, enough to tell that a line is
// too long, so 20 MiB without a line end need not be held in memory.
TEST_F(StartUpTest, AnEnormousConfigurationIsRefusedAtItsFirstLine) {
  WriteFile(run.bin() + "/TAVRIMEX.CFG", std::string(20 << 20, 'x'));
  ASSERT_EQ(StartUpWith({"CALLER1"}), 1);
  EXPECT_NE(HomeErrorLog().find("line 1 is longer than 255 characters"), std::string::npos);
}

TEST_F(StartUpTest, InstallationFailures) {
  struct Case {
    const char* what;
    // Runs on a finished installation and breaks one thing in it; the lambdas capture nothing, so
    // a plain function pointer can hold them.
    void (*damage)(TestRun&);
    const char* message;
    bool home_found;  // the record goes there, else to the working folder
  };
  const Case cases[] = {
      {"no program along PATH", [](TestRun& r) { r.host.env["PATH"] = "/nonexistent"; },
       "Could not locate TAVRIMEX.EXE's directory!", false},
      // Until TAVRIMEX.CFG is found the program's folder may be a system
      // folder: the record goes to the working folder, and names the
      // folder looked in.
      {"no configuration", [](TestRun& r) { std::remove((r.bin() + "/TAVRIMEX.CFG").c_str()); },
       "/BIN/TAVRIMEX.CFG. File not found!", false},
      {"configuration is a folder",
       [](TestRun& r) {
         std::remove((r.bin() + "/TAVRIMEX.CFG").c_str());
         // LocateHome raises kConfigMissing both when the search finds nothing and when the open
         // fails, so a folder in the file's place gives the same message as no file.
         MakeDir(r.bin() + "/TAVRIMEX.CFG");
       },
       "/BIN/TAVRIMEX.CFG. File not found!", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestRun other;
    other.InstallProgram("zip\r\n");
    WriteFile(other.dir / "CALLER1", "");
    c.damage(other);
    EXPECT_EQ(StartUpIn(other, {"CALLER1"}), 1);
    const std::string where = c.home_found ? other.bin() : other.dir.path();
    EXPECT_NE(ReadFile(where + "/TAVRIMEX.ERR").find(c.message), std::string::npos);
  }
}

TEST_F(StartUpTest, LowerCaseArgumentsFindUpperCaseFiles) {
  MakeDir(run.dir / "NODES");
  WriteFile(run.dir / "NODES/CALLER2", "x\r\n");
  // calls.sav does not exist and start-up does not look for it; it only keeps the path.
  ASSERT_EQ(StartUpWith({run.dir / "nodes/caller2", "calls.sav"}), kReturned);
  EXPECT_EQ(run.state().installation.log_path, Upper(run.dir / "nodes/caller2"));
  EXPECT_EQ(run.state().installation.count_file_path, "CALLS.SAV");
}

// The configuration was found before the log is looked for, so this record goes to the program's
// folder. It names the log as log_path has it, upper-cased.
TEST_F(StartUpTest, MissingCallerLogIsReportedWithItsPath) {
  ASSERT_EQ(StartUpWith({"caller9"}), 1);
  const std::string log = HomeErrorLog();
  EXPECT_NE(log.find("Tavrimex did not perform any operations!\r\n"
                     "*** WARNING *** File CALLER9 not located\r\n"),
            std::string::npos);
}

// The check is free < size: exactly the log's size is enough, one byte less is not.
TEST_F(StartUpTest, FreeSpaceMustHoldTheLog) {
  const auto size = static_cast<std::int64_t>(ReadFile(run.dir / "CALLER1").size());
  run.host.free_space = size;
  EXPECT_EQ(StartUpWith({"CALLER1"}), kReturned);

  TestRun short_run;
  short_run.InstallProgram("zip\r\n");
  WriteFile(short_run.dir / "CALLER1", ReadFile(run.dir / "CALLER1"));
  short_run.host.free_space = size - 1;
  EXPECT_NE(StartUpIn(short_run, {"CALLER1"}), kReturned);
  EXPECT_NE(ReadFile(short_run.bin() + "/TAVRIMEX.ERR").find("CALLER1. Free space<<"),
            std::string::npos);
}

// To end as short of space, the search must fail with another error than kNoMoreFiles, which makes
// the size 0, and the free space must come back below 0.
TEST_F(StartUpTest, ADriveLetterIsAnInvalidDrive) {
  ASSERT_EQ(StartUpWith({"C:\\BBS\\MAIN\\CALLER1"}), 1);
  EXPECT_NE(HomeErrorLog().find("Free space must be equal to CALLERn"), std::string::npos);
}

// A missing folder of the log's path ends the run with "path not found",
// named by the log as typed (not by the lock file the head scan would open
// in that folder first), before anything is recorded in the program's
// folder.
TEST_F(StartUpTest, AMissingLogFolderEndsTheRunNamingTheLog) {
  std::string detail;
  const int code = test::ExitCodeOf([&] {
    run.session->status.Started();
    try {
      static_cast<void>(
          StartUp(*run.session, {run.program_path, {"NoFolder/Caller1"}}, TakeStamp(run.platform)));
    } catch (const RunEnd& end) {
      detail = end.detail;
      throw;
    }
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(detail, run.dir / "NoFolder/Caller1: No such file or directory");
  EXPECT_FALSE(Exists(run.bin() + "/TAVRIMEX.ERR"));
  MakeDir(run.dir / "CALLER5");
  EXPECT_EQ(StartUpWith({"CALLER5"}), kReturned);  // a folder: the head scan fails on it
}

TEST_F(StartUpTest, PathsAreNeverCut) {
  // Adds 120 + 1 + 100 = 221 characters to the run's folder, while each name stays below the 255
  // bytes that common file systems allow for one.
  const std::string deep = run.dir / (std::string(120, 'd') + "/" + std::string(100, 'e'));
  MakeDir(deep);
  WriteFile(deep + "/CALLER1", "");
  const std::string count = deep + "/calls.sav";
  ASSERT_EQ(StartUpWith({deep + "/caller1", count}), kReturned);
  EXPECT_EQ(run.state().installation.log_path, Upper(deep + "/caller1"));
  EXPECT_EQ(run.state().installation.count_file_path, Upper(count));
}

}  // namespace
}  // namespace tavrimex
