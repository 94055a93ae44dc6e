#include "callerlog/archiver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "callerlog/journal.h"
#include "callerlog/log_folder.h"
#include "os/error_detail.h"
#include "os/folder_lock.h"
#include "os/run_end.h"
#include "test_run.h"

namespace tavrimex {
namespace {

// The host files of the test run's caller log.
RolloverFiles Files(test::TestRun& run) { return FilesOf(run.platform, run.caller_log); }

using test::Exists;
using test::MakeDir;
using test::ReadFile;
using test::RowText;
using test::RowTrimmed;
using test::TestRun;
using test::WrappedRows;
using test::WriteFile;
using test::WriteScript;

using test::kReturned;
constexpr int kRow = 5;

TEST(ArchiverCommandTest, PathsAreQuotedAndTheConfiguredTextIsNot) {
  EXPECT_EQ(ShellQuote("plain"), "'plain'");
  // The quote is closed, an escaped quote is written and the quoting is opened again; the shell
  // joins the three pieces back into the one word it's.
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuote(""), "''");
  EXPECT_EQ(ArchiverCommandLine("zip", "-q -9", "/b b/0295C001", "/b b/CALLER1"),
            "zip -q -9 '/b b/0295C001' '/b b/CALLER1' > /dev/null");
  // Empty switches leave two blanks, as they always have.
  EXPECT_EQ(ArchiverCommandLine("pack", "", "/a", "/l"), "pack  '/a' '/l' > /dev/null");
}

// The archiver is a script that notes its arguments, one a line, and where
// its standard output went, then exits with the code in the file CODE.
class ArchiverTest : public ::testing::Test {
 protected:
  ArchiverTest() {
    run.session->console.DetectDisplay();
    RunState& st = run.state();
    st.run_date = {1995, 3, 1};
    st.run_time = {0, 5, 12};
    run.session->status.PlaceAt(kRow);
    st.installation.home_dir = "HOME/";
    MakeDir(run.dir / "HOME");
    st.installation.archiver_command = run.dir / "arch";
    st.installation.archiver_switches = "-a -b";
    // $$ stays the script's own process inside $(...), so the link read is the script's real
    // standard output and not the pipe of the substitution. CODE is read when the script ends,
    // which lets a test change the exit code after the fixture is built.
    WriteScript(run.dir / "arch",
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + run.dir / "ARGS" +
                    "\nout=$(readlink /proc/$$/fd/1)\necho \"$out\" > " + run.dir / "STDOUT" +
                    "\necho noise\nexit $(cat " + run.dir / "CODE" + ")");
    WriteFile(run.dir / "CODE", "0");
  }

  // Places the log in `dir` (relative to the working folder, "" for the
  // working folder itself) and runs the archiver; gives the exit code, or
  // kReturned.
  int Archive(const std::string& dir) {
    RunState& st = run.state();
    if (!dir.empty()) MakeDir(run.dir / dir);
    run.caller_log.dir = dir.empty() ? "" : dir + "/";
    run.caller_log.name = "CALLER1";
    st.installation.log_path = run.caller_log.path();
    WriteFile(run.dir / (run.caller_log.dir + "CALLER1"), "02-28-95 x\r\n");
    return test::ExitCodeOf([&] { Archive(); });
  }

  // Gives empty text when no error log was written, so that a search in it fails as an ordinary
  // expectation.
  std::string ErrorLog() {
    return Exists(run.dir / "HOME/TAVRIMEX.ERR") ? ReadFile(run.dir / "HOME/TAVRIMEX.ERR") : "";
  }

  // The archiver run as the roll-over runs it: a failure is the
  // catalogue's error.
  void Archive() {
    const ArchiverServices services{run.platform, run.screen, run.session->status};
    if (const auto failed = RunArchiver(services, run.state().installation, run.caller_log,
                                        Files(run), archive_base, Turn())) {
      RunFacts facts = FactsOf(run.state());
      facts.detail = failed->detail;
      RaiseError(*run.session, failed->condition, facts);
    }
  }

  // The folder's turn as the roll-over holds it, its record open.
  ArchiverTurn Turn() {
    if (!lock.held()) {
      EXPECT_EQ(lock.Acquire(run.dir / "TAVRIMEX.LCK", std::chrono::seconds(1), nullptr), 0);
      journal.Load();
    }
    record.log = "CALLER1";
    record.month = {1995, 3};
    record.archive = archive_base;
    return {journal, lock, record};
  }

  TestRun run;
  const std::string archive_base = "0295C001";
  FolderLock lock;
  Journal journal{lock, run.platform};
  RolloverRecord record;
};

TEST_F(ArchiverTest, RunsTheArchiverOverTheLogWithTheStatusLines) {
  ASSERT_EQ(Archive("LOGS"), kReturned);
  const std::string folder = run.dir / "LOGS/";
  EXPECT_EQ(ReadFile(run.dir / "ARGS"), "-a\n-b\n" + folder + "0295C001\n" + folder + "CALLER1\n");
  EXPECT_EQ(ReadFile(run.dir / "STDOUT"), "/dev/null\n");
  // A command longer than the row goes on at the start of the next.
  EXPECT_EQ(RowTrimmed(run.screen, kRow),
            WrappedRows(" Using: " + run.state().installation.archiver_command).front());
  EXPECT_EQ(run.screen.At(2, kRow).attribute, 0x0F);
  EXPECT_EQ(run.screen.At(9, kRow).attribute, 0x0E);
  EXPECT_EQ(RowText(run.screen, kRow + 2, 2, 33), "On: LOGS/CALLER1. Please wait!  ");
  EXPECT_EQ(run.screen.At(6, kRow + 2).attribute, 0x0E);
  EXPECT_EQ(run.screen.At(18, kRow + 2).attribute, 0x0F);
}

// Counts what the screen told its renderer around the child program.
class ChildWatchingRenderer : public Renderer {
 public:
  int flushes = 0, ended = 0;
  void Changed(const ScreenModel&) override {}
  void Scrolled(const ScreenModel&, const std::vector<Cell>&) override {}
  void Flush(const ScreenModel&) override { ++flushes; }
  void ChildEnded(const ScreenModel&) override { ++ended; }
};

TEST_F(ArchiverTest, TheScreenIsDrawnBeforeTheChildAndToldWhenItEnded) {
  ChildWatchingRenderer renderer;
  run.screen.SetRenderer(&renderer);
  ASSERT_EQ(Archive("LOGS"), kReturned);
  // The renderer is a local of this test while the screen belongs to the fixture and lives longer,
  // so the screen must let go of it here.
  run.screen.SetRenderer(nullptr);
  EXPECT_EQ(renderer.flushes, 1);
  EXPECT_EQ(renderer.ended, 1);
}

TEST_F(ArchiverTest, ALogInTheWorkingFolderIsArchivedThere) {
  run.state().installation.archiver_switches = "";
  ASSERT_EQ(Archive(""), kReturned);
  // Empty switches leave two blanks in the command line, which the shell treats as one gap: the
  // script gets two arguments, not an empty one in front.
  EXPECT_EQ(ReadFile(run.dir / "ARGS"), run.dir / "0295C001\n" + run.dir / "CALLER1\n");
}

TEST_F(ArchiverTest, BlanksAndShellCharactersInThePathChangeNothing) {
  // Unquoted, the blanks would split this name and the other characters would end the command,
  // start substitutions or send it to the background. The single quotes around Q also make
  // ShellQuote close and reopen its quoting in the middle of a path.
  const std::string dir = "MY LOGS;TOUCH PWNED $(TOUCH PWNED2) `TOUCH PWNED3` 'Q' \"D\" &";
  ASSERT_EQ(Archive(dir), kReturned);
  const std::string folder = run.dir / dir + "/";
  EXPECT_EQ(ReadFile(run.dir / "ARGS"), "-a\n-b\n" + folder + "0295C001\n" + folder + "CALLER1\n");
  for (const char* planted : {"PWNED", "PWNED2", "PWNED3"}) {
    EXPECT_FALSE(Exists(run.dir / planted)) << planted;
    EXPECT_FALSE(Exists(folder + planted)) << planted;
  }
}

TEST_F(ArchiverTest, ALongCommandIsNotCut) {
  // Both 120-character folder names occur in the archive path and again in the log path, so the
  // command line runs past 480 characters and must still arrive whole.
  const std::string dir = std::string(120, 'D') + "/" + std::string(120, 'E');
  ASSERT_EQ(Archive(dir), kReturned);
  const std::string folder = run.dir / dir + "/";
  EXPECT_EQ(ReadFile(run.dir / "ARGS"), "-a\n-b\n" + folder + "0295C001\n" + folder + "CALLER1\n");
}

TEST_F(ArchiverTest, ANonZeroExitIsTheArchiversError) {
  WriteFile(run.dir / "CODE", "3");
  // The run ends with the catalogue's 1 and not with the archiver's own 3. The log must be
  // unchanged, as nothing may be trimmed without a good archive.
  EXPECT_EQ(Archive("LOGS"), 1);
  EXPECT_NE(ErrorLog().find(" had exit error. Check operation manually!"), std::string::npos);
  EXPECT_EQ(ReadFile(run.dir / "LOGS/CALLER1"), "02-28-95 x\r\n");
}

TEST_F(ArchiverTest, AnInterpreterThatDoesNotStartIsAnArchivingError) {
  run.host.env["COMSPEC"] = run.dir / "NO-SUCH-SHELL";
  // A note of the same number left by an earlier step (the removal of a
  // temporary copy that was not there) is not what the record names.
  NoteFailure(2, run.dir / "LOGS/CALLER.$$~: No such file or directory");
  EXPECT_EQ(Archive("LOGS"), 1);
  EXPECT_NE(ErrorLog().find("Error archiving LOGS/CALLER1"), std::string::npos);
  EXPECT_NE(ErrorLog().find(run.dir / "NO-SUCH-SHELL: No such file or directory"),
            std::string::npos)
      << ErrorLog();
  EXPECT_EQ(ErrorLog().find("CALLER.$$~"), std::string::npos);
  EXPECT_FALSE(Exists(run.dir / "ARGS"));
}

// The archiver creates the archive under a mask that also takes away every
// bit the log lacks, never one that gives back what the run's own mask took
// away; the run's own mask is as it was.
TEST_F(ArchiverTest, TheArchiveIsNoMoreReadableThanTheLog) {
  RunState& st = run.state();
  st.installation.archiver_command = "sh -c 'cat \"$1\" > \"$0\"'";
  st.installation.archiver_switches = "";
  run.caller_log.dir = "";
  run.caller_log.name = "CALLER1";
  const mode_t own = ::umask(0);
  for (const unsigned mask : {022u, 077u}) {
    for (const unsigned bits : {0640u, 0600u, 0664u, 0666u}) {
      ::umask(mask);
      WriteFile(run.dir / "CALLER1", "02-28-95 x\r\n");
      ::chmod((run.dir / "CALLER1").c_str(), bits);
      std::filesystem::remove(run.dir / "0295C001");
      ASSERT_EQ(test::ExitCodeOf([&] { Archive(); }), kReturned);
      struct stat archive;
      ASSERT_EQ(::stat((run.dir / "0295C001").c_str(), &archive), 0);
      EXPECT_EQ(archive.st_mode & 0777, bits & 0666 & ~mask) << std::oct << bits << " " << mask;
      EXPECT_EQ(::umask(mask), mask);
    }
  }
  ::umask(own);
}

TEST_F(ArchiverTest, WithoutComspecTheSystemShellRunsIt) {
  // An unset COMSPEC reads as empty, which makes Interpreter fall back on /bin/sh; the ARGS file
  // shows that the command really ran there.
  run.host.env.erase("COMSPEC");
  ASSERT_EQ(Archive("LOGS"), kReturned);
  EXPECT_TRUE(Exists(run.dir / "ARGS"));
}

// What the archive's names may be: before the archiver no link, FIFO or
// folder; after it regular files with one name, one of them holding
// something (an empty leftover of a killed archiver beside the archive
// stops nothing), in any case of the name.
TEST_F(ArchiverTest, TheArchivesNamesAreFilesOfTheFolder) {
  const std::string folder = run.dir.path();
  const auto refusal = [&](ArchiveMoment moment) {
    return ArchiveNamesRefusal(folder, archive_base, moment);
  };
  WriteFile(run.dir / "0295C001.part.77", "");
  EXPECT_NE(refusal(ArchiveMoment::kAfter).find("0295C001.part.77 is empty"), std::string::npos);
  EXPECT_EQ(refusal(ArchiveMoment::kAfterAnEmptyLog), "");
  WriteFile(run.dir / "0295c001.zip", "PK the archive");
  EXPECT_EQ(refusal(ArchiveMoment::kAfter), "");
  EXPECT_EQ(refusal(ArchiveMoment::kBefore), "");
  ASSERT_EQ(::link((run.dir / "0295c001.zip").c_str(), (run.dir / "SECOND").c_str()), 0);
  EXPECT_NE(refusal(ArchiveMoment::kAfter).find("a file with 2 names"), std::string::npos);
  std::filesystem::remove(run.dir / "SECOND");
  ::mkfifo((run.dir / "0295C001.TAR").c_str(), 0600);
  EXPECT_NE(refusal(ArchiveMoment::kBefore).find("0295C001.TAR is a FIFO"), std::string::npos);
  EXPECT_NE(refusal(ArchiveMoment::kAfter).find("is a FIFO"), std::string::npos);
  std::filesystem::remove(run.dir / "0295C001.TAR");
  // Names that only begin like it are another month's or node's.
  ::mkfifo((run.dir / "0295C0010").c_str(), 0600);
  EXPECT_EQ(refusal(ArchiveMoment::kBefore), "");
}

}  // namespace
}  // namespace tavrimex
