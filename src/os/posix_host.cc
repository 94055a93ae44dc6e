#include "os/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

#include "os/child_group.h"
#include "os/dos_error.h"
#include "os/error_detail.h"
#include "os/run_identity.h"

extern char** environ;

namespace tavrimex {
namespace {

#ifdef TAVRIMEX_TEST_CLOCK
// Test builds only (never the installed program): a sanitized build cannot
// take a preloaded clock faker, so its end-to-end runs pin the local time
// through TAVRIMEX_TEST_CLOCK="YYYY-MM-DD HH:MM:SS". False when it is unset
// or malformed, and the real clock is read.
bool TestClock(DateTime& when) {
  const char* text = std::getenv("TAVRIMEX_TEST_CLOCK");
  char end = 0;
  return text && std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &when.year, &when.month, &when.day,
                             &when.hour, &when.minute, &when.second, &end) == 6;
}
#endif

// How long the child's process group has after a break's SIGTERM before
// whatever is left of it is killed.
constexpr auto kGraceBeforeKill = std::chrono::seconds(3);
// While the group is being ended, how often it is looked at. A relative
// wait: the wall clock may be pinned for the tests.
constexpr long kGroupLookNanoseconds = 5'000'000;

constexpr int kBreakSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The first break signal that came while the run waited, else 0.
volatile sig_atomic_t break_while_waiting = 0;

void OnBreakWhileWaiting(int sig) {
  if (break_while_waiting == 0) break_while_waiting = sig;
}
void OnChildChange(int) {}

// While a child runs, the run's break signals (a Ctrl-C typed at the
// terminal reaches only the run, whose process group the child is not in)
// and SIGCHLD are caught and held; the wait takes them only inside ppoll, so
// none comes between a look at the child and the sleep. Afterwards the run's
// own handling and mask come back, and a break is raised again for that
// handling to take.
class CaughtWhileWaiting {
 public:
  CaughtWhileWaiting() {
    break_while_waiting = 0;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // not restarting: a signal ends the ppoll
    sigset_t held;
    sigemptyset(&held);
    for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) {
      // What the run ignores (a run started under nohup) it still ignores.
      ::sigaction(kBreakSignals[i], nullptr, &saved_[i]);
      if (!(saved_[i].sa_flags & SA_SIGINFO) && saved_[i].sa_handler == SIG_IGN) continue;
      action.sa_handler = OnBreakWhileWaiting;
      ::sigaction(kBreakSignals[i], &action, nullptr);
      sigaddset(&held, kBreakSignals[i]);
    }
    action.sa_handler = OnChildChange;
    ::sigaction(SIGCHLD, &action, &saved_chld_);
    sigaddset(&held, SIGCHLD);
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_mask_);
    waiting_mask_ = saved_mask_;
    for (int sig : kBreakSignals) sigdelset(&waiting_mask_, sig);
    sigdelset(&waiting_mask_, SIGCHLD);
  }
  ~CaughtWhileWaiting() {
    ::sigaction(SIGCHLD, &saved_chld_, nullptr);
    for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) {
      ::sigaction(kBreakSignals[i], &saved_[i], nullptr);
    }
    ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    if (const int sig = break_while_waiting; sig != 0) ::raise(sig);
  }
  CaughtWhileWaiting(const CaughtWhileWaiting&) = delete;
  CaughtWhileWaiting& operator=(const CaughtWhileWaiting&) = delete;

  // The mask to wait under: the run's own, which lets these signals in.
  const sigset_t& waiting_mask() const { return waiting_mask_; }

 private:
  struct sigaction saved_[std::size(kBreakSignals)]{};
  struct sigaction saved_chld_ {};
  sigset_t saved_mask_{};
  sigset_t waiting_mask_{};
};

// The child's process group is the run's to stop and continue with it
// (screen/stop_signal.cc) from the fork until the wait is over.
class GroupWhileWaiting {
 public:
  GroupWhileWaiting() = default;
  ~GroupWhileWaiting() { SetWaitedChildGroup(0); }
  GroupWhileWaiting(const GroupWhileWaiting&) = delete;
  GroupWhileWaiting& operator=(const GroupWhileWaiting&) = delete;
};

// A child started, or the errno of a start that failed.
struct Started {
  pid_t pid = -1;
  int error = 0;
};

// In the child, before its exec: the default handling of every signal but
// the terminal's two below, also of those the program was started with
// ignored (SIGPIPE, SIGCHLD), and nothing blocked, whatever the program
// itself has set up.
void DefaultSignals() {
  struct sigaction deflt {};
  deflt.sa_handler = SIG_DFL;
  sigemptyset(&deflt.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &deflt, nullptr);
  }
  // The child's process group is never the terminal's foreground one. A
  // read of the terminal would stop it by SIGTTIN for good (the run waits
  // for no key and never hands the terminal over), and a write under
  // `stty tostop` or a change of its modes by SIGTTOU. Ignored, a read
  // fails at once (EIO) and the archiver reports it, while writes and mode
  // changes go through as they would in the run's own group; its standard
  // input stays the terminal, so what it asks of it (its modes, its size)
  // it is still told.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTTIN, &ignore, nullptr);
  ::sigaction(SIGTTOU, &ignore, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Starts `program` by fork and exec in a process group of its own, the
// signals blocked over the fork; the group is made in the child and in the
// parent alike, so it is there whichever runs first, and is the run's to
// stop before the signals come back. `inherited_fd`, unless -1, stays open
// across the exec (in the child only). Not posix_spawn: its parent waits,
// unable to take a signal, until the child has exec'd, so a Ctrl-Z before
// the child's exec would find a run that cannot stop, and the child's
// group stopped with nobody to continue it. Here the run's stop handler
// stops the child's group, then the run, and both are continued. An exec
// that fails reports its errno through a pipe that the exec closes.
Started StartChild(const std::string& program, std::vector<char*>& argv, int inherited_fd) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    ::setpgid(0, 0);
    if (inherited_fd >= 0) {
      const int flags = ::fcntl(inherited_fd, F_GETFD);
      if (flags >= 0) ::fcntl(inherited_fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    DefaultSignals();
    TakeEffectiveIdsForChild();
    ::execve(program.c_str(), argv.data(), environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  const int fork_error = errno;
  if (pid > 0) {
    // EACCES once the child has exec'd: it made its group itself.
    ::setpgid(pid, pid);
    SetWaitedChildGroup(pid);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return {-1, fork_error};
  }
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got != static_cast<ssize_t>(sizeof error)) return {pid, 0};
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return {-1, error};
}

// Whether a process of group `group` lives that is not a zombie, by the
// process table; true when it cannot be read.
bool LiveMemberOf(pid_t group) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return true;
  bool found = false;
  while (const dirent* entry = ::readdir(proc)) {
    if (std::atoi(entry->d_name) <= 0) continue;
    const std::string path = std::string("/proc/") + entry->d_name + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) continue;
    text[n] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold anything.
    const char* after = std::strrchr(text, ')');
    char state = 0;
    long parent = 0, its_group = 0;
    if (after && std::sscanf(after + 1, " %c %ld %ld", &state, &parent, &its_group) == 3 &&
        its_group == group && state != 'Z' && state != 'X') {
      found = true;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

// Whether no process of group `group` is left. A zombie has let go of its
// files and writes nothing more: it counts as gone, however late whoever
// adopted it reaps it. The process table is read on every
// `kLooksPerTableRead`th look only.
constexpr int kLooksPerTableRead = 20;
bool GroupGone(pid_t group, int& looks) {
  if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
  return looks++ % kLooksPerTableRead == 0 && !LiveMemberOf(group);
}

// Waits for `child`, which leads its own process group, under `caught`. A
// break, or `end_at_once`, ends the child's whole tree: SIGTERM to the group
// (with SIGCONT, so that a stopped member takes it), SIGKILL to what is left
// of it after the grace, and the wait goes on until the child is reaped and
// its group is gone. Gives 0 and the child's status, or an errno of the wait.
int WaitForTree(pid_t child, const CaughtWhileWaiting& caught, bool end_at_once, int& status,
                int& stopped_by) {
  using Clock = std::chrono::steady_clock;
  bool reaped = false, ending = false, killed = false;
  int looks = 0;
  Clock::time_point terminated_at{};
  for (;;) {
    if (!reaped) {
      const pid_t got = ::waitpid(child, &status, WNOHANG);
      if (got == child) {
        reaped = true;
      } else if (got < 0 && errno != EINTR) {
        return errno;
      }
    }
    if (!ending && (end_at_once || break_while_waiting != 0)) {
      stopped_by = break_while_waiting;
      ending = true;
      ::kill(-child, SIGTERM);
      ::kill(-child, SIGCONT);
      terminated_at = Clock::now();
    }
    if (reaped && (!ending || GroupGone(child, looks))) return 0;
    if (ending && !killed && Clock::now() - terminated_at >= kGraceBeforeKill) {
      ::kill(-child, SIGKILL);
      killed = true;
    }
    // Until the tree is being ended, the wait sleeps until a signal; then
    // it looks again every few milliseconds.
    const timespec look{0, kGroupLookNanoseconds};
    ::ppoll(nullptr, 0, ending ? &look : nullptr, &caught.waiting_mask());
  }
}

// The file-mode mask of the process takes away `withheld` too, for as long
// as this lives. The program is single-threaded, so the child started
// meanwhile inherits it and nothing else of the program creates a file
// under it.
class UmaskWhileStarting {
 public:
  explicit UmaskWhileStarting(std::optional<unsigned> withheld) : active_(withheld.has_value()) {
    if (!active_) return;
    saved_ = ::umask(0);
    ::umask(saved_ | static_cast<mode_t>(*withheld & 0777));
  }
  ~UmaskWhileStarting() {
    if (active_) ::umask(saved_);
  }
  UmaskWhileStarting(const UmaskWhileStarting&) = delete;
  UmaskWhileStarting& operator=(const UmaskWhileStarting&) = delete;

 private:
  bool active_;
  mode_t saved_ = 0;
};

int StartError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return dos::kFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOEXEC:
      return dos::kAccessDenied;
    default:
      return dos::kNotEnoughMemory;
  }
}

// Low byte: the exit status; high byte: 1 for an end by SIGINT (Ctrl-C),
// 2 for an end by any other signal.
int ExitWord(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGINT ? 0x100 : 0x200;
  return 0x200;
}

}  // namespace

PosixHost::PosixHost() {
  // A scheduler may start the program with SIGCHLD ignored; the children it
  // runs would then be reaped by the system and their exit status lost.
  struct sigaction deflt {};
  deflt.sa_handler = SIG_DFL;
  sigemptyset(&deflt.sa_mask);
  ::sigaction(SIGCHLD, &deflt, nullptr);
}

DateTime PosixHost::Now() {
#ifdef TAVRIMEX_TEST_CLOCK
  if (DateTime pinned; TestClock(pinned)) return pinned;
#endif
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return DateTime{local.tm_year + 1900,
                  local.tm_mon + 1,
                  local.tm_mday,
                  local.tm_hour,
                  local.tm_min,
                  local.tm_sec,
                  static_cast<int>(now.tv_nsec / 10000000)};
}

std::string PosixHost::GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

std::string PosixHost::CurrentDir() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};  // the working folder is gone
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  while (buffer.size() > 1 && buffer.back() == '/') buffer.pop_back();
  return buffer;
}

std::int64_t PosixHost::FreeSpace(const std::string& host_path) {
  struct statvfs fs;
  if (::statvfs(host_path.c_str(), &fs) != 0) return -1;
  const unsigned long long bytes =
      static_cast<unsigned long long>(fs.f_bavail) * static_cast<unsigned long long>(fs.f_frsize);
  constexpr auto kMost = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(bytes > kMost ? kMost : bytes);
}

ProgramResult PosixHost::RunProgram(const std::string& program,
                                    const std::vector<std::string>& args,
                                    const ChildOptions& options) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int status = 0, stopped_by = 0, wait_error = 0;
  pid_t child = -1;
  {
    const CaughtWhileWaiting caught;
    const GroupWhileWaiting group;
    Started started;
    {
      const UmaskWhileStarting mask(options.withheld);
      started = StartChild(program, argv, options.inherited_fd);
    }
    child = started.pid;
    if (const int error = started.error; error != 0) {
      const int dos_error = StartError(error);
      NoteFailure(dos_error, SystemErrorText(program, error));
      return ProgramResult{0, dos_error};
    }
    if (options.started) {
      try {
        options.started(child);
      } catch (...) {
        // The run ends here, and the child's tree with it, not behind it.
        [[maybe_unused]] const int error = WaitForTree(child, caught, true, status, stopped_by);
        throw;
      }
    }
    wait_error = WaitForTree(child, caught, false, status, stopped_by);
  }
  if (wait_error != 0) {
    NoteFailure(dos::kNotEnoughMemory, SystemErrorText(program, wait_error));
    return ProgramResult{0, dos::kNotEnoughMemory, 0, stopped_by};
  }
  return ProgramResult{ExitWord(status), 0, WIFSIGNALED(status) ? WTERMSIG(status) : 0, stopped_by};
}

}  // namespace tavrimex
