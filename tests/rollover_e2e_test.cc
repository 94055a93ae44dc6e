// The whole roll-over as a sysop runs it: the built program, found along
// PATH beside its TAVRIMEX.CFG, the date pinned (PinClock), zip as the
// archiver, the plain report on standard output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/folder_lock.h"
#include "pty_run.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::Lines;
using test::MakeDir;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

using test::kStars;

// Start points both standard output and standard error at the report file, so error text lands in
// `report` too. An exit_code of -1 means that no status could be collected.
struct Outcome {
  int exit_code = -1;
  std::string report;  // standard output: the plain report
};

// Each test gets a scratch folder of its own with the program in bin and the logs in board. Run
// starts the program and waits for it; tests that need two runs at once, a signal or an ignored
// SIGCHLD call Start and Wait themselves.
class RolloverE2eTest : public ::testing::Test {
 protected:
  RolloverE2eTest() {
    MakeDir(dir / "bin");
    MakeDir(dir / "board");
    ::symlink(TAVRIMEX_BINARY, (dir / "bin/tavrimex").c_str());
    WriteFile(dir / "bin/TAVRIMEX.CFG", "zip\r\n-q\r\n");
    // The program is started under a bare name, so this PATH entry is what leads it to its own
    // folder and the configuration there.
    env["PATH"] = dir / "bin" + ":/usr/bin:/bin";
    env["TZ"] = "UTC";
    // PinClock writes into `env`, so it has to run before Start copies the environment.
    pinned = test::PinClock(env, "1995-03-01 00:05:12");
  }

  // GTEST_SKIP returns from the function it stands in and so cannot be used in a constructor; the
  // constructor keeps PinClock's answer in `pinned` and the skip happens here, before the test
  // body.
  void SetUp() override {
    if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  }

  // Starts the program in the scratch folder; gives its process id.
  // `ignore_sigchld` starts it as a scheduler may, with SIGCHLD ignored.
  pid_t Start(const std::vector<std::string>& args, const std::string& report_path,
              bool ignore_sigchld = false) {
    // argv[0] is the bare name although execve below gets the full path, just as a shell does
    // after a PATH search.
    std::vector<std::string> words = {"tavrimex"};
    words.insert(words.end(), args.begin(), args.end());
    // These strings own the memory that argv and envp point into, so they have to live until
    // execve. The child has its own copy of them after the fork.
    std::vector<std::string> assignments;
    for (const auto& [name, value] : env) assignments.push_back(name + "=" + value);
    const std::string program = dir / "bin/tavrimex";
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv, envp;
      for (auto& w : words) argv.push_back(w.data());
      // execve finds the end of each array by its null pointer.
      argv.push_back(nullptr);
      for (auto& a : assignments) envp.push_back(a.data());
      envp.push_back(nullptr);
      // Opened before the chdir, so a relative report path would count from the tests' folder.
      // O_TRUNC drops the report of an earlier run under the same name.
      const int out = ::open(report_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = ::open("/dev/null", O_RDWR);
      // 127 is what a shell gives for a command it cannot start. _exit rather than exit keeps the
      // forked copy of the test program from flushing buffers and running exit handlers that
      // belong to the parent.
      if (out < 0 || null < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
      ::dup2(null, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      // An ignored signal stays ignored through execve, whereas a handler would be reset, so the
      // program really begins with SIGCHLD ignored.
      if (ignore_sigchld) ::signal(SIGCHLD, SIG_IGN);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    return pid;
  }

  // Blocks until the process ends. A signal is reported as a shell does, as 128 plus its number:
  // death by SIGKILL (9) gives 137, which cannot be mistaken for the exit codes 0, 1 and 255 the
  // tests expect.
  static int Wait(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  Outcome Run(const std::vector<std::string>& args) {
    const std::string report = dir / "report.txt";
    Outcome outcome;
    outcome.exit_code = Wait(Start(args, report));
    outcome.report = ReadFile(report);
    return outcome;
  }

  // The archive's whole content as unzip gives it.
  std::string Unzipped(const std::string& archive) {
    // unzip -p writes the members' bytes one after another without their names, so equality with
    // the log also rules out a second member with content. The single quotes hold for paths
    // without a quote of their own.
    const std::string command = "unzip -p '" + archive + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string bytes;
    char buffer[65536];
    // Appending by count keeps NUL bytes and takes content of any size; fread gives 0 at the end
    // and on an error.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      bytes.append(buffer, n);
    ::pclose(pipe);
    return bytes;
  }

  // Takes one CR off each line, so reports with LF and with CR LF compare alike. A final line
  // without a line end still counts.
  static std::vector<std::string> ReportLines(const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  // The row of "Normal Program Termination!" and the summary two rows below.
  static void ExpectClosingSummary(const std::string& report, const std::string& summary) {
    const auto lines = ReportLines(report);
    std::size_t row = 0;
    while (row < lines.size() && lines[row] != " Normal Program Termination!") ++row;
    // Guards the index below. When the text is absent, row equals the number of lines and this
    // fails; with 5 lines and the text at index 2, row + 2 is 4 and passes. ASSERT leaves only
    // this helper, not the calling test.
    ASSERT_LT(row + 2, lines.size()) << report;
    EXPECT_EQ(lines[row + 2], " " + summary) << report;
  }

  ScratchDir dir;
  test::Environment env;
  bool pinned = false;
};

TEST_F(RolloverE2eTest, TrimsTheLogAfterArchivingItWhole) {
  // The cut falls at the first line dated 03-01. The line right before it here is already kStars,
  // and the rolled log is expected to begin with just one such line.
  const std::string log = Lines({kStars, "02-28-95 (23:10) ALICE", "      Minutes Used: 12",
                                 "02-28-95 (23:22) ALICE Off Normally", kStars,
                                 "03-01-95 (00:01) BOB", "03-01-95 (00:04) BOB Off Normally"});
  WriteFile(dir / "board/CALLER1", log);
  WriteFile(dir / "board/CALLS.SAV", "42\r\n");

  // The arguments are in lower case while the files are in upper case, so the run also has to find
  // names regardless of case.
  const Outcome outcome = Run({"board/caller1", "board/calls.sav"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.report;
  // The archive is named for the month that ended and for the node: 03-01-95 and CALLER1 give 02,
  // 95, C and 001.
  EXPECT_EQ(Unzipped(dir / "board/0295C001.zip"), log);
  EXPECT_FALSE(Exists(dir / "board/CALLS.SAV"));
  EXPECT_EQ(ReadFile(dir / "board/CALLER1"),
            Lines({kStars, "03-01-95 (00:01) BOB", "03-01-95 (00:04) BOB Off Normally"}));
  EXPECT_FALSE(Exists(dir / "board/CALLER.$$$"));
  ExpectClosingSummary(outcome.report, "Tavrimex updated CALLER1 file");
}

TEST_F(RolloverE2eTest, WritesAFreshLogWhenTheDayHasNoLine) {
  const std::string log = Lines({"02-27-95 (10:00) CAROL", "02-28-95 (11:00) DAVE"});
  WriteFile(dir / "board/CALLER12", log);

  const Outcome outcome = Run({"board/CALLER12"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.report;
  EXPECT_EQ(Unzipped(dir / "board/0295C012.zip"), log);
  // The times follow from the pinned clock: the event at 00:05:12, sign-on at 00:05, and 30
  // minutes used give the sign-off at 00:35. Node 12 comes from the file name CALLER12.
  EXPECT_EQ(ReadFile(dir / "board/CALLER12"),
            Lines({kStars, "       Schedualed Event ran at 03-01-95 00:05:12 Node 12", kStars,
                   "03-01-95 (00:05) (12)  SYSOP (Local)", "      Minutes Used: 30",
                   "03-01-95 (00:35) (12)  SYSOP Off Normally", kStars}));
  ExpectClosingSummary(outcome.report, "Tavrimex wrote a new CALLER12 file");
}

TEST_F(RolloverE2eTest, AFailingArchiverOrShellLeavesLogAndCountFileAlone) {
  const std::string log = Lines({"02-28-95 (23:10) ALICE", "03-01-95 (00:01) BOB"});
  struct Case {
    const char* what;
    const char* config;
    const char* comspec;
  };
  for (const Case& c : {Case{"the archiver fails", "zip\r\n-q --no-such-switch\r\n", ""},
                        Case{"archiver is false", "false\r\n\r\n", ""},
                        Case{"COMSPEC names no program", "zip\r\n-q\r\n", "/no/such/shell"}}) {
    // Log, count file and configuration are written anew in each pass, so no case depends on what
    // the one before it left.
    WriteFile(dir / "bin/TAVRIMEX.CFG", c.config);
    env["COMSPEC"] = c.comspec;
    WriteFile(dir / "board/CALLER1", log);
    WriteFile(dir / "board/CALLS.SAV", "42\r\n");
    // Removed first, so that finding the file afterwards proves that this very pass wrote it.
    std::remove((dir / "bin/TAVRIMEX.ERR").c_str());
    const Outcome outcome = Run({"board/CALLER1", "board/CALLS.SAV"});
    EXPECT_EQ(outcome.exit_code, 1) << c.what << "\n" << outcome.report;
    EXPECT_EQ(ReadFile(dir / "board/CALLER1"), log) << c.what;
    EXPECT_EQ(ReadFile(dir / "board/CALLS.SAV"), "42\r\n") << c.what;
    EXPECT_FALSE(Exists(dir / "board/0295C001.zip")) << c.what;
    EXPECT_TRUE(Exists(dir / "bin/TAVRIMEX.ERR")) << c.what;
  }
}

TEST_F(RolloverE2eTest, NodesOfOneFolderRolledOverAtOnceKeepTheirOwnLines) {
  std::vector<std::string> logs;
  for (int node = 1; node <= 3; ++node) {
    std::string log = Lines({"02-28-95 (23:59) node " + std::to_string(node)});
    // 40000 lines per node make the runs long enough to overlap. i % 5 keeps the minutes between
    // 00:00 and 00:04, before the pinned 00:05:12.
    for (int i = 0; i < 40000; ++i) {
      log += "03-01-95 (00:0" + std::to_string(i % 5) + ") node " + std::to_string(node) +
             " caller " + std::to_string(i) + "\r\n";
    }
    WriteFile(dir / ("board/CALLER" + std::to_string(node)), log);
    logs.push_back(log);
  }
  // All three are started before the first wait; waiting inside this loop would run them one after
  // another and test nothing about sharing the folder.
  std::vector<pid_t> runs;
  for (int node = 1; node <= 3; ++node) {
    runs.push_back(Start({"board/CALLER" + std::to_string(node)},
                         dir / ("report" + std::to_string(node) + ".txt")));
  }
  for (int node = 1; node <= 3; ++node) {
    const std::string report = dir / ("report" + std::to_string(node) + ".txt");
    EXPECT_EQ(Wait(runs[node - 1]), 0) << ReadFile(report);
    const std::string name = dir / ("board/CALLER" + std::to_string(node));
    // EXPECT_TRUE on a comparison keeps gtest from printing two logs of over a megabyte. The whole
    // log stays behind kStars, because its only February line stands right before the first March
    // line and is kept.
    EXPECT_TRUE(ReadFile(name) == Lines({kStars}) + logs[node - 1]) << "node " << node;
    EXPECT_TRUE(Unzipped(dir / ("board/0295C00" + std::to_string(node) + ".zip")) ==
                logs[node - 1]);
  }
  EXPECT_FALSE(Exists(dir / "board/CALLER.$$$"));
}

// A completed trim whose kept line is the sign-off of a call before
// midnight: a second run on the day changes nothing, so the month's archive
// keeps ANNA and the board's new count file stays.
TEST_F(RolloverE2eTest, ASecondRunOnTheDayChangesNothing) {
  // Only ANNA's line goes. BORIS's line is from February but stands right before the first line of
  // 03-01, so it stays.
  const std::string log = Lines(
      {"02-27-95 (10:00) ANNA", "02-28-95 (23:59) BORIS Off Normally", "03-01-95 (00:02) CARLA"});
  const std::string trimmed =
      Lines({kStars, "02-28-95 (23:59) BORIS Off Normally", "03-01-95 (00:02) CARLA"});
  WriteFile(dir / "board/CALLER1", log);
  WriteFile(dir / "board/CALLS.SAV", "42\r\n");
  Outcome outcome = Run({"board/CALLER1", "board/CALLS.SAV"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.report;
  EXPECT_EQ(ReadFile(dir / "board/CALLER1"), trimmed);

  // Stands for the count file the board begins after the roll-over. A second roll-over would
  // delete it and archive a log that no longer holds ANNA.
  WriteFile(dir / "board/CALLS.SAV", "0\r\n");
  const std::string archive = ReadFile(dir / "board/0295C001.zip");
  outcome = Run({"board/CALLER1", "board/CALLS.SAV"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.report;
  EXPECT_NE(outcome.report.find("Caller Date: 03-01-1995"), std::string::npos) << outcome.report;
  EXPECT_EQ(ReadFile(dir / "board/0295C001.zip"), archive);
  EXPECT_EQ(Unzipped(dir / "board/0295C001.zip"), log);
  EXPECT_EQ(ReadFile(dir / "board/CALLER1"), trimmed);
  EXPECT_EQ(ReadFile(dir / "board/CALLS.SAV"), "0\r\n");
}

// Two runs on one log, the second started up to a tenth of a second after
// the first: the archiver runs once, and the log ends exactly rolled.
TEST_F(RolloverE2eTest, TwoRunsOnOneLogTogetherOrStaggered) {
  std::string log = Lines({"02-28-95 (23:59) ZOE Off Normally"});
  for (int i = 0; i < 20000; ++i) log += "03-01-95 (00:01) caller " + std::to_string(i) + "\r\n";
  const std::string runs = dir / "RUNS";
  // Each call adds a line to RUNS, which makes the archiver's runs countable. exec puts zip in the
  // shell's place, so zip's exit status is the one the program sees.
  test::WriteScript(dir / "bin/arch", "echo ran >> '" + runs + "'\nexec zip \"$@\"");
  WriteFile(dir / "bin/TAVRIMEX.CFG", dir / "bin/arch" + "\r\n-q\r\n");
  // Six passes, from 0 to 100 ms in steps of 20, let the second run arrive at different stages of
  // the first.
  for (int stagger_ms = 0; stagger_ms <= 100; stagger_ms += 20) {
    SCOPED_TRACE(stagger_ms);
    WriteFile(dir / "board/CALLER1", log);
    std::remove((dir / "board/0295C001.zip").c_str());
    std::remove((dir / "board/TAVRIMEX.LCK").c_str());  // a board of its own each time
    std::remove(runs.c_str());
    const pid_t first = Start({"board/CALLER1"}, dir / "first.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(stagger_ms));
    const pid_t second = Start({"board/CALLER1"}, dir / "second.txt");
    EXPECT_EQ(Wait(first), 0) << ReadFile(dir / "first.txt");
    EXPECT_EQ(Wait(second), 0) << ReadFile(dir / "second.txt");
    // A single line means that one run archived; the other still had to end with 0.
    EXPECT_EQ(ReadFile(runs), "ran\n");
    EXPECT_TRUE(Unzipped(dir / "board/0295C001.zip") == log);
    EXPECT_TRUE(ReadFile(dir / "board/CALLER1") == Lines({kStars}) + log);
    EXPECT_FALSE(Exists(dir / "board/CALLER.$$$"));
    EXPECT_TRUE(Exists(dir / "board/TAVRIMEX.LCK"));
  }
}

// Started with SIGCHLD ignored, as some schedulers start their jobs: the
// archiver's good exit still counts.
TEST_F(RolloverE2eTest, StartedWithSigchldIgnored) {
  const std::string log = Lines({"02-28-95 (23:10) ALICE", "03-01-95 (00:01) BOB"});
  WriteFile(dir / "board/CALLER1", log);
  // With SIGCHLD ignored the system discards the status of ended children and waitpid fails with
  // ECHILD, so a program that kept this setting could not learn that its archiver succeeded.
  const int exit_code = Wait(Start({"board/CALLER1"}, dir / "report.txt", true));
  EXPECT_EQ(exit_code, 0) << ReadFile(dir / "report.txt");
  EXPECT_EQ(Unzipped(dir / "board/0295C001.zip"), log);
  EXPECT_EQ(ReadFile(dir / "board/CALLER1"), Lines({kStars}) + log);
}

// Ctrl-\ is a break like Ctrl-C: here while the run waits for its turn.
TEST_F(RolloverE2eTest, SigquitIsABreak) {
  const std::string log = Lines({"02-28-95 (23:10) ALICE", "03-01-95 (00:01) BOB"});
  WriteFile(dir / "board/CALLER1", log);
  FolderLock other_run;
  // The test itself holds the folder's lock, so the run started next has to wait and cannot reach
  // the archiver before the signal.
  ASSERT_EQ(other_run.Acquire(dir / "board/TAVRIMEX.LCK", std::chrono::hours(1), nullptr), 0);
  const pid_t run = Start({"board/CALLER1"}, dir / "report.txt");
  // Gives the run time to start and begin waiting. A SIGQUIT that came before the program handled
  // it would end the process by the signal, and Wait would give 128 + 3 = 131.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(run, SIGQUIT);
  EXPECT_EQ(Wait(run), 255) << ReadFile(dir / "report.txt");
  EXPECT_NE(ReadFile(dir / "report.txt").find("User Termination"), std::string::npos);
  // The record of a break is looked for in the working folder, while the failing archiver's record
  // above is in bin.
  EXPECT_NE(ReadFile(dir / "TAVRIMEX.ERR").find("User Termination"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "board/CALLER1"), log);
  EXPECT_FALSE(Exists(dir / "board/0295C001.zip"));
}

// The archive of a log that others may not read is not readable by them.
TEST_F(RolloverE2eTest, TheArchiveOfAPrivateLogIsPrivate) {
  const std::string log = Lines({"02-28-95 (23:10) ALICE", "03-01-95 (00:01) BOB"});
  WriteFile(dir / "board/CALLER1", log);
  ::chmod((dir / "board/CALLER1").c_str(), 0640);
  const Outcome outcome = Run({"board/CALLER1"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.report;
  struct stat archive, rolled;
  ASSERT_EQ(::stat((dir / "board/0295C001.zip").c_str(), &archive), 0);
  ASSERT_EQ(::stat((dir / "board/CALLER1").c_str(), &rolled), 0);
  // Keeps only the permission bits that 0640 lacks. An archive of 0600 gives 0 and passes; one of
  // 0644 leaves 0004 and fails. The log itself must keep exactly 0640.
  EXPECT_EQ(archive.st_mode & 0777 & ~0640u, 0u) << std::oct << archive.st_mode;
  EXPECT_EQ(rolled.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace tavrimex
