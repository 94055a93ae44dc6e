#include "os/posix_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "os/folder_lock.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::ScratchDir;
using test::WriteFile;
using test::WriteScript;

TEST(PosixHostTest, NowIsTheLocalTime) {
  PosixHost host;
  const std::time_t before = std::time(nullptr);
  const DateTime now = host.Now();
  std::tm local{};
  localtime_r(&before, &local);
  EXPECT_EQ(now.year, local.tm_year + 1900);
  EXPECT_EQ(now.month, local.tm_mon + 1);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LE(now.hundredths, 99);
  const int seconds = now.hour * 3600 + now.minute * 60 + now.second;
  const int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  EXPECT_LE(std::abs(seconds - expected), 2);
}

// Only a test build lets the environment pin the clock; in any other build
// the variable is an ordinary one and the real time is read.
TEST(PosixHostTest, TheTestClockPinsOnlyATestBuild) {
  PosixHost host;
  ::setenv("TAVRIMEX_TEST_CLOCK", "1995-03-01 00:05:12", 1);
  const DateTime pinned = host.Now();
  ::setenv("TAVRIMEX_TEST_CLOCK", "1995-03-01 00:05", 1);
  const DateTime malformed = host.Now();
  ::unsetenv("TAVRIMEX_TEST_CLOCK");
#ifdef TAVRIMEX_TEST_CLOCK
  EXPECT_EQ(pinned.year * 10000 + pinned.month * 100 + pinned.day, 19950301);
  EXPECT_EQ(pinned.hour * 10000 + pinned.minute * 100 + pinned.second, 512);
  EXPECT_EQ(pinned.hundredths, 0);
#else
  EXPECT_NE(pinned.year, 1995);
#endif
  EXPECT_NE(malformed.year, 1995);
}

TEST(PosixHostTest, EnvironmentAndWorkingFolder) {
  PosixHost host;
  ::setenv("TAVRIMEX_TEST_VALUE", "x y", 1);
  EXPECT_EQ(host.GetEnv("TAVRIMEX_TEST_VALUE"), "x y");
  ::unsetenv("TAVRIMEX_TEST_VALUE");
  EXPECT_EQ(host.GetEnv("TAVRIMEX_TEST_VALUE"), "");
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(host.CurrentDir(), cwd);
  // A working folder that is gone is none, never "/".
  ScratchDir dir;
  {
    test::GoneWorkingFolder gone(dir.path());
    EXPECT_EQ(host.CurrentDir(), "");
  }
  EXPECT_EQ(host.CurrentDir(), cwd);
}

TEST(PosixHostTest, FreeSpaceOfAFileSystemOrMinusOne) {
  PosixHost host;
  ScratchDir dir;
  EXPECT_GT(host.FreeSpace(dir.path()), 0);
  EXPECT_EQ(host.FreeSpace(dir / "missing/folder"), -1);
}

TEST(PosixHostTest, ExitWordsOfTheChild) {
  ScratchDir dir;
  PosixHost host;
  const struct {
    const char* body;
    int exit_word;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -INT $$; sleep 5", 0x100},
      {"kill -TERM $$; sleep 5", 0x200},
      {"kill -HUP $$; sleep 5", 0x200},
  };
  for (const auto& c : cases) {
    WriteScript(dir / "child", c.body);
    const ProgramResult result = host.RunProgram(dir / "child", {}, {});
    EXPECT_EQ(result.exit_word, c.exit_word) << c.body;
    EXPECT_EQ(result.service_error, 0) << c.body;
  }
}

TEST(PosixHostTest, StartFailuresGiveTheirNumbers) {
  ScratchDir dir;
  PosixHost host;
  WriteFile(dir / "not-executable", "exit 0\n");
  WriteFile(dir / "plain", "");
  const struct {
    std::string program;
    int error;
  } cases[] = {
      {dir / "missing", 2},
      {dir / "plain/below", 2},
      {dir / "not-executable", 5},
      {dir.path(), 5},
  };
  for (const auto& c : cases) {
    const ProgramResult result = host.RunProgram(c.program, {}, {});
    EXPECT_EQ(result.service_error, c.error) << c.program;
    EXPECT_EQ(result.exit_word, 0) << c.program;
  }
}

int breaks_seen = 0;
void CountBreak(int) { ++breaks_seen; }

// The child meets the break signals with their default handling and nothing
// blocked. A break to the program while it waits ends the child, and comes
// to the program's own handler once the child is gone.
TEST(PosixHostTest, SignalsOfTheChildAndOfTheProgram) {
  ScratchDir dir;
  PosixHost host;
  struct sigaction count {
  }, old_int{}, old_term{};
  count.sa_handler = CountBreak;
  sigemptyset(&count.sa_mask);
  ASSERT_EQ(::sigaction(SIGINT, &count, &old_int), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGTERM, &ignore, &old_term);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &blocked, &old_mask);

  breaks_seen = 0;
  WriteScript(dir / "child", "kill -INT $PPID; sleep 5; exit 3");
  const ProgramResult broken = host.RunProgram(dir / "child", {}, {});
  EXPECT_EQ(broken.stopped_by, SIGINT);
  EXPECT_EQ(broken.signal, SIGTERM);
  EXPECT_EQ(broken.exit_word, 0x200);
  EXPECT_EQ(breaks_seen, 1);
  // A shell would clear its mask itself; grep shows the one it was given.
  if (::access("/proc/self/status", R_OK) == 0) {
    const ProgramResult blocked_in_child =
        host.RunProgram("/bin/grep", {"-qE", "^SigBlk:[[:space:]]+0+$", "/proc/self/status"}, {});
    EXPECT_EQ(blocked_in_child.exit_word, 0);
    EXPECT_EQ(blocked_in_child.stopped_by, 0);
  }
  EXPECT_EQ(breaks_seen, 1);
  ::raise(SIGINT);
  EXPECT_EQ(breaks_seen, 2);

  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGTERM, &old_term, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);
}

// Whether process `pid` has ended (a zombie counts as ended).
bool Ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || stat.size() < close + 3 || stat[close + 2] == 'Z';
}

// A break ends the child's whole tree, in its own process group: its
// grandchild, and a child that sits out SIGTERM, which is killed after the
// grace. Only the child signals the test's process, never its group.
TEST(PosixHostTest, ABreakEndsTheChildsWholeTree) {
  ScratchDir dir;
  PosixHost host;
  struct sigaction count {
  }, old_hup{};
  count.sa_handler = CountBreak;
  sigemptyset(&count.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &count, &old_hup), 0);
  const struct {
    const char* what;
    const char* ignored;  // by the child
    int signal;           // that ended it
    bool grace;
  } cases[] = {
      {"the child takes SIGTERM", "", SIGTERM, false},
      {"the child ignores SIGTERM", "trap '' TERM", SIGKILL, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteScript(dir / "child", std::string(c.ignored) +
                                   "\nsleep 60 &\necho $$ $! > \"$1\"\nkill -HUP $PPID\nwait\n");
    breaks_seen = 0;
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult result = host.RunProgram(dir / "child", {dir / "pids"}, {});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.stopped_by, SIGHUP);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(breaks_seen, 1);
    EXPECT_EQ(took >= std::chrono::seconds(3), c.grace);
    EXPECT_LT(took, std::chrono::seconds(10));
    pid_t child = 0, grandchild = 0;
    std::istringstream(test::ReadFile(dir / "pids")) >> child >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(Ended(grandchild));
  }
  ::sigaction(SIGHUP, &old_hup, nullptr);
}

// The child leads a process group of its own, is announced before the wait,
// and keeps the one descriptor it is given across its exec, no other.
TEST(PosixHostTest, TheChildsGroupAndTheDescriptorItKeeps) {
  ScratchDir dir;
  PosixHost host;
  test::WriteFile(dir / "lock", "");
  const int kept = ::open((dir / "lock").c_str(), O_RDWR | O_CLOEXEC);
  const int other = ::open((dir / "lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  ASSERT_GE(other, 0);
  WriteScript(dir / "child",
              "read -r _ _ _ _ group _ < /proc/$$/stat\n"
              "echo $$ $group > \"$1\"\n"
              "[ -e /proc/$$/fd/$2 ] && ! [ -e /proc/$$/fd/$3 ]\n");
  ChildOptions options;
  options.inherited_fd = kept;
  int announced = 0, calls = 0;
  options.started = [&](int pid) {
    announced = pid;
    ++calls;
  };
  const ProgramResult result = host.RunProgram(
      dir / "child", {dir / "ids", std::to_string(kept), std::to_string(other)}, options);
  EXPECT_EQ(result.exit_word, 0);
  EXPECT_EQ(calls, 1);
  pid_t child = 0, group = 0;
  std::istringstream(test::ReadFile(dir / "ids")) >> child >> group;
  EXPECT_EQ(announced, child);
  EXPECT_EQ(group, child);
  // In the program the descriptor still closes at an exec.
  EXPECT_NE(::fcntl(kept, F_GETFD) & FD_CLOEXEC, 0);
  ::close(kept);
  ::close(other);
}

// A run that ends while the child is being announced ends the child's tree
// too, and does not leave it running behind.
TEST(PosixHostTest, AThrowingAnnouncementEndsTheChild) {
  ScratchDir dir;
  PosixHost host;
  WriteScript(dir / "child", "sleep 60");
  ChildOptions options;
  pid_t child = 0;
  options.started = [&](int pid) {
    child = pid;
    throw std::runtime_error("the run ends");
  };
  EXPECT_THROW(host.RunProgram(dir / "child", {}, options), std::runtime_error);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(Ended(child));
}

// What the program ignores (a run under nohup: SIGHUP) does not end the
// child.
TEST(PosixHostTest, ASignalTheProgramIgnoresLeavesTheChild) {
  ScratchDir dir;
  PosixHost host;
  struct sigaction ignore {
  }, old_hup{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGHUP, &ignore, &old_hup);
  WriteScript(dir / "child", "kill -HUP $PPID; sleep 0.2; exit 4");
  const ProgramResult result = host.RunProgram(dir / "child", {}, {});
  EXPECT_EQ(result.exit_word, 4);
  EXPECT_EQ(result.stopped_by, 0);
  ::sigaction(SIGHUP, &old_hup, nullptr);
}

// The folder's lock handed to the child stays held while any process of the
// child's tree lives, also when the run that took it is killed: no other run
// archives the same log meanwhile. Here the run is a process of the test's
// own that takes the lock and runs the child.
TEST(PosixHostTest, TheLockHandedToTheChildOutlivesAKilledRun) {
  ScratchDir dir;
  const std::string lock_file = dir / "TAVRIMEX.LCK";
  WriteScript(dir / "child", "sleep 60 &\necho $$ $! > \"$1.new\"\nmv \"$1.new\" \"$1\"\nwait\n");
  const pid_t run = ::fork();
  if (run == 0) {
    FolderLock lock;
    if (lock.Acquire(lock_file, std::chrono::seconds(5), nullptr) != 0) ::_exit(1);
    PosixHost host;
    ChildOptions options;
    options.inherited_fd = lock.fd();
    [[maybe_unused]] const ProgramResult result =
        host.RunProgram(dir / "child", {dir / "pids"}, options);
    ::_exit(0);
  }
  ASSERT_GT(run, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!test::Exists(dir / "pids") && std::chrono::steady_clock::now() < until) {
    ::poll(nullptr, 0, 5);
  }
  pid_t child = 0, grandchild = 0;
  std::istringstream(test::Exists(dir / "pids") ? test::ReadFile(dir / "pids") : "") >> child >>
      grandchild;
  ::kill(run, SIGKILL);
  ::waitpid(run, nullptr, 0);
  ASSERT_GT(grandchild, 0);

  FolderLock other;
  EXPECT_EQ(other.Acquire(lock_file, std::chrono::milliseconds(0), nullptr), FolderLock::kTimedOut);
  EXPECT_EQ(other.fd(), -1);
  ::kill(child, SIGKILL);
  EXPECT_EQ(other.Acquire(lock_file, std::chrono::milliseconds(0), nullptr), FolderLock::kTimedOut)
      << "the grandchild holds it too";
  ::kill(grandchild, SIGKILL);
  EXPECT_EQ(other.Acquire(lock_file, std::chrono::seconds(5), nullptr), 0);
  EXPECT_GE(other.fd(), 0);
}

// A scheduler may start the program with signals ignored, SIGCHLD among
// them: the child's exit status still counts, the child gets every signal at
// its default but the terminal's SIGTTIN and SIGTTOU, and it starts with the file-mode mask it is
// given.
TEST(PosixHostTest, ChildrenOfAProgramStartedWithSignalsIgnored) {
  ScratchDir dir;
  struct sigaction ignore {
  }, old_chld{}, old_pipe{}, old_usr1{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGCHLD, &ignore, &old_chld);
  ::sigaction(SIGPIPE, &ignore, &old_pipe);
  ::sigaction(SIGUSR1, &ignore, &old_usr1);
  PosixHost host;

  WriteScript(dir / "child", "exit 3");
  const ProgramResult result = host.RunProgram(dir / "child", {}, {});
  EXPECT_EQ(result.exit_word, 3);
  EXPECT_EQ(result.service_error, 0);
  // Signals 1 to 31; the C library keeps the real-time ones above for itself.
  if (::access("/proc/self/status", R_OK) == 0) {
    EXPECT_EQ(host.RunProgram(
                      "/bin/grep",
                      {"-qE", "^SigIgn:[[:space:]]+[0-9a-f]*[08]0300000$", "/proc/self/status"}, {})
                  .exit_word,
              0);
  }
  // The bits are taken away as well as the program's own mask; that mask
  // is as it was afterwards.
  WriteScript(dir / "mask", "umask > \"$1\"");
  const mode_t own = ::umask(0);
  EXPECT_EQ(host.RunProgram(dir / "mask", {dir / "mask.txt"}, ChildOptions{0137}).exit_word, 0);
  EXPECT_EQ(test::ReadFile(dir / "mask.txt"), "0137\n");
  ::umask(0077);
  EXPECT_EQ(host.RunProgram(dir / "mask", {dir / "mask.txt"}, ChildOptions{0137}).exit_word, 0);
  EXPECT_EQ(test::ReadFile(dir / "mask.txt"), "0177\n");
  EXPECT_EQ(::umask(own), 0077u);

  ::sigaction(SIGUSR1, &old_usr1, nullptr);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ::sigaction(SIGCHLD, &old_chld, nullptr);
}

}  // namespace
}  // namespace tavrimex
