// The archiver's whole process tree is the run's: a break to the run ends
// it, a stop of the run stops it and the continue continues it, and it never
// hangs the run by waiting for the terminal. The built program on a board,
// the date pinned (PinClock), the archiver a script that starts a long sleep
// and notes its own and the sleep's process ids.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/folder_lock.h"
#include "pty_run.h"
#include "test_run.h"

namespace tavrimex::test {
namespace {

using Clock = std::chrono::steady_clock;

// The fields of /proc/PID/stat after the name: the state, the parent.
struct ProcessState {
  char state = 0;  // 0 when the process is gone
  pid_t parent = 0;
  std::string name;
};

ProcessState StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  ProcessState found;
  if (open == std::string::npos || close == std::string::npos) return found;
  found.name = stat.substr(open + 1, close - open - 1);
  std::istringstream(stat.substr(close + 1)) >> found.state >> found.parent;
  return found;
}

// Gone, or a zombie: it holds no file and runs no more.
bool Ended(pid_t pid) {
  const char state = StateOf(pid).state;
  return state == 0 || state == 'Z' || state == 'X';
}

// The run above process `pid`: the first of its forebears named tavrimex.
pid_t RunAbove(pid_t pid) {
  for (ProcessState p = StateOf(pid); p.state != 0 && p.parent > 1; p = StateOf(p.parent)) {
    if (StateOf(p.parent).name == "tavrimex") return p.parent;
  }
  return 0;
}

class ArchiverTree : public ::testing::Test {
 protected:
  ArchiverTree() {
    MakeDir(dir / "bin");
    MakeDir(dir / "board");
    ::symlink(TAVRIMEX_BINARY, (dir / "bin/tavrimex").c_str());
    WriteFile(dir / "bin/TAVRIMEX.CFG", dir / "bin/arch" + "\r\n-q\r\n");
    WriteFile(dir / "board/CALLER1", kLog);
    options.env = BaseEnvironment();
    options.env["PATH"] = dir / "bin" + ":/usr/bin:/bin";
    options.env["TZ"] = "UTC";
    options.cwd = dir.path();
    options.args = {"board/CALLER1"};
    options.timeout_ms = 20000;
    pinned = PinClock(options.env, "1995-03-01 00:05:12");
  }

  void SetUp() override {
    if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  }

  // The archiver: `before` (a trap, say), then a sleep of `sleep` seconds
  // started in the background, the two process ids noted in PIDS, "archiving"
  // on standard error, and `then`.
  void Archiver(const std::string& before, int sleep, const std::string& then) {
    const std::string pids = dir / "PIDS";
    WriteScript(dir / "bin/arch", before + "\nsleep " + std::to_string(sleep) +
                                      " &\necho $$ $! > '" + pids + ".new'\nmv '" + pids +
                                      ".new' '" + pids + "'\necho archiving >&2\n" + then + "\n");
  }

  // The archiver's shell and its sleep, once it has noted them; waits at most
  // 10 seconds.
  std::vector<pid_t> ArchiverPids() {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!Exists(dir / "PIDS") && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<pid_t> pids;
    std::istringstream in(Exists(dir / "PIDS") ? ReadFile(dir / "PIDS") : "");
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    return pids;
  }

  // Starts the program as cron does, in a session of its own, standard input
  // from /dev/null and its report in report.txt.
  pid_t Start() {
    std::vector<std::string> words = {"tavrimex"};
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::vector<std::string> assignments;
    for (const auto& [name, value] : options.env) assignments.push_back(name + "=" + value);
    const std::string program = dir / "bin/tavrimex";
    const std::string report = dir / "report.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv, envp;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      for (auto& a : assignments) envp.push_back(a.data());
      envp.push_back(nullptr);
      ::setsid();
      const int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = ::open("/dev/null", O_RDWR);
      if (out < 0 || null < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
      ::dup2(null, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    return pid;
  }

  // The run's exit code, or 128 + the signal that ended it; -1 when it is
  // still there after 20 seconds (it is killed then).
  static int Wait(pid_t pid) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
      if (Clock::now() > until) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void ExpectTreeEnded(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) EXPECT_TRUE(Ended(pid)) << "process " << pid << " is left";
  }

  static inline const std::string kLog = Lines({"02-28-95 (23:10) ALICE", "03-01-95 (00:01) BOB"});
  ScratchDir dir;
  RunOptions options;
  bool pinned = true;
};

// SIGTERM or SIGHUP to a run whose archiver takes long ends the archiver's
// tree (one that sits out SIGTERM after a grace) and the run as a break;
// the log is not trimmed.
TEST_F(ArchiverTree, ABreakSignalEndsTheArchiversTreeAndTheRun) {
  const struct {
    const char* what;
    int signal;
    const char* before;  // in the archiver
  } cases[] = {
      {"SIGTERM", SIGTERM, ""},
      {"SIGHUP", SIGHUP, ""},
      {"SIGTERM, the archiver and its sleep ignoring it", SIGTERM, "trap '' TERM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((dir / "PIDS").c_str());
    Archiver(c.before, 60, "wait");
    const pid_t run = Start();
    const std::vector<pid_t> pids = ArchiverPids();
    ASSERT_EQ(pids.size(), 2u) << ReadFile(dir / "report.txt");
    const auto sent = Clock::now();
    ::kill(run, c.signal);
    EXPECT_EQ(Wait(run), 255) << ReadFile(dir / "report.txt");
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(10));
    ExpectTreeEnded(pids);
    EXPECT_EQ(ReadFile(dir / "board/CALLER1"), kLog);
  }
}

// On a terminal, a Ctrl-C reaches the run alone, the archiver being in a
// process group of its own: the run ends the archiver's tree.
TEST_F(ArchiverTree, CtrlCOnTheTerminalEndsTheArchiversTree) {
  Archiver("", 60, "wait");
  options.typing = {{"archiving", "\x03"}};
  const PtyResult run = RunInPty(TAVRIMEX_BINARY, options);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 255);
  const std::vector<pid_t> pids = ArchiverPids();
  ASSERT_EQ(pids.size(), 2u);
  ExpectTreeEnded(pids);
  EXPECT_EQ(ReadFile(dir / "board/CALLER1"), kLog);
  EXPECT_TRUE(SameModes(run.before, run.after));
}

// Ctrl-Z during the archiver, the run a shell's job: the run and the whole
// archiver stop; the shell's continue continues them all, and the run ends
// as an undisturbed one does.
TEST_F(ArchiverTree, CtrlZStopsTheArchiverWithTheRunAndFgContinuesBoth) {
  Archiver("", 1, "wait\nexec zip \"$@\"");
  options.as_job = true;
  options.stopped_ms = 1000;
  std::string states_at_stop;
  const auto look = [&] {
    const std::vector<pid_t> pids = ArchiverPids();
    if (pids.size() != 2) return;
    const std::vector<pid_t> all = {RunAbove(pids[0]), pids[0], pids[1]};
    // The stop of each comes as the kernel gets to it: a moment at most.
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    do {
      states_at_stop.clear();
      for (const pid_t pid : all) states_at_stop += pid > 0 ? StateOf(pid).state : '?';
    } while (states_at_stop != "TTT" && Clock::now() < until);
  };
  options.typing = {{"archiving", "\x1a"}, {std::string(kStoppedLine), "", 0, look}};
  const PtyResult run = RunInPty(TAVRIMEX_BINARY, options);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.stops, 1);
  EXPECT_EQ(states_at_stop, "TTT") << "the run, the archiver and its sleep";
  EXPECT_TRUE(Exists(dir / "board/0295C001.zip"));
  EXPECT_EQ(ReadFile(dir / "board/CALLER1"), Lines({kStars}) + kLog);
}

// The archiver is never in the terminal's foreground: a read of the
// terminal fails at once, and with `stty tostop` its writes still show,
// instead of stopping it for good with the run waiting on it.
TEST_F(ArchiverTree, AnArchiverThatReadsTheTerminalDoesNotHangTheRun) {
  const std::string answer = dir / "ANSWER";
  WriteScript(dir / "bin/arch", "echo asking >&2\nif read -r line; then echo read > '" + answer +
                                    "'; else echo refused > '" + answer +
                                    "'; fi\nexec zip \"$@\"\n");
  options.tostop = true;
  options.timeout_ms = 10000;
  const PtyResult run = RunInPty(TAVRIMEX_BINARY, options);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("asking"), std::string::npos);
  EXPECT_EQ(ReadFile(answer), "refused\n");
  EXPECT_EQ(ReadFile(dir / "board/CALLER1"), Lines({kStars}) + kLog);
}

// Stopped during its archiver, the run leaves its roll-over open in the
// folder's journal: the next run archives the log again and finishes it.
// Killed outright, the run leaves the folder locked as long as its archiver
// lives, so the next run waits for it instead of archiving beside it.
TEST_F(ArchiverTree, AStoppedOrKilledArchivingIsFinishedByTheNextRun) {
  const std::string quick = "cp \"$3\" \"$2\"";
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    std::remove((dir / "PIDS").c_str());
    std::remove((dir / "board/TAVRIMEX.LCK").c_str());
    std::remove((dir / "board/0295C001").c_str());
    WriteFile(dir / "board/CALLER1", kLog);
    Archiver("", signal == SIGKILL ? 2 : 60, "wait; " + quick);
    const pid_t first = Start();
    const std::vector<pid_t> pids = ArchiverPids();
    ASSERT_EQ(pids.size(), 2u) << ReadFile(dir / "report.txt");
    ::kill(first, signal);
    EXPECT_EQ(Wait(first), signal == SIGKILL ? 128 + SIGKILL : 255);
    if (signal == SIGTERM) {
      EXPECT_NE(ReadFile(dir / "report.txt")
                    .find("stopped by SIGTERM during the archiver; the next run of this node "
                          "finishes the roll-over"),
                std::string::npos)
          << ReadFile(dir / "report.txt");
    } else {
      FolderLock probe;
      EXPECT_EQ(probe.Acquire(dir / "board/TAVRIMEX.LCK", std::chrono::milliseconds(0), nullptr),
                FolderLock::kTimedOut)
          << "the lock went with the killed run while its archiver still ran";
    }
    EXPECT_EQ(ReadFile(dir / "board/CALLER1"), kLog);
    WriteScript(dir / "bin/arch", quick);
    const pid_t next = Start();
    EXPECT_EQ(Wait(next), 0) << ReadFile(dir / "report.txt");
    ExpectTreeEnded(pids);
    EXPECT_EQ(ReadFile(dir / "board/0295C001"), kLog);
    EXPECT_EQ(ReadFile(dir / "board/CALLER1"), Lines({kStars}) + kLog);
  }
}

}  // namespace
}  // namespace tavrimex::test
