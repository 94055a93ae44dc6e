#include "os/posix_host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "os/dos_error.h"
#include "os/error_detail.h"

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

// While a child runs, a Ctrl-C typed at the terminal reaches it and the
// program alike; the program lets the child decide, and takes its own
// handling back when the child has ended.
class IgnoredWhileWaiting {
 public:
  IgnoredWhileWaiting() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &saved_int_);
    ::sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~IgnoredWhileWaiting() {
    ::sigaction(SIGINT, &saved_int_, nullptr);
    ::sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  IgnoredWhileWaiting(const IgnoredWhileWaiting&) = delete;
  IgnoredWhileWaiting& operator=(const IgnoredWhileWaiting&) = delete;

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

// A child started, or the errno of a start that failed.
struct Started {
  pid_t pid = -1;
  int error = 0;
};

// In the child, before its exec: the default handling of every signal,
// also of those the program was started with ignored (SIGPIPE, SIGCHLD),
// and nothing blocked, whatever the program itself has set up.
void DefaultSignals() {
  struct sigaction deflt {};
  deflt.sa_handler = SIG_DFL;
  sigemptyset(&deflt.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &deflt, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Starts `program` by fork and exec, the signals blocked over the fork.
// Not posix_spawn: its parent waits, unable to take a signal, until the
// child has exec'd, so a Ctrl-Z that stops the child before its exec would
// hang the run, which would never stop itself for the shell to continue
// both. Here the run stops with its child and both are continued. An exec
// that fails reports its errno through a pipe that the exec closes.
Started StartChild(const std::string& program, std::vector<char*>& argv) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
  sigset_t all, previous;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    DefaultSignals();
    ::execve(program.c_str(), argv.data(), environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  const int fork_error = errno;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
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
    if (errno != ERANGE) return "/";  // the working folder is gone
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
                                    std::optional<unsigned> withheld) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const IgnoredWhileWaiting ignored;
  Started started;
  {
    const UmaskWhileStarting mask(withheld);
    started = StartChild(program, argv);
  }
  const pid_t child = started.pid;
  if (const int error = started.error; error != 0) {
    const int dos_error = StartError(error);
    NoteFailure(dos_error, SystemErrorText(program, error));
    return ProgramResult{0, dos_error};
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      NoteFailure(dos::kNotEnoughMemory, SystemErrorText(program, errno));
      return ProgramResult{0, dos::kNotEnoughMemory};
    }
  }
  return ProgramResult{ExitWord(status), 0, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace tavrimex
