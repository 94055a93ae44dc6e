#include "pty_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tavrimex::test {
namespace {

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// argv and envp for execve, kept alive by the owner.
struct ExecArgs {
  std::vector<std::string> storage;
  std::vector<char*> argv, envp;

  std::string program;

  ExecArgs(const std::string& program_in, const RunOptions& options) : program(program_in) {
    storage.push_back(options.argv0);
    storage.insert(storage.end(), options.args.begin(), options.args.end());
    const std::size_t argc = storage.size();
    for (const auto& [name, value] : options.env) storage.push_back(name + "=" + value);
    for (std::size_t i = 0; i < storage.size(); ++i) {
      (i < argc ? argv : envp).push_back(storage[i].data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
  }
};

// libfaketime gives each process it starts in a shared memory segment
// named after the process id, and refuses to start where one of that name
// is left by a process that was killed: no process lives with this id but
// this one, so such a segment is stale.
void ClearStaleClockSegment() {
  char name[64];
  std::snprintf(name, sizeof name, "/faketime_shm_%ld", static_cast<long>(::getpid()));
  ::shm_unlink(name);
  std::snprintf(name, sizeof name, "/faketime_sem_%ld", static_cast<long>(::getpid()));
  ::sem_unlink(name);
}

// In the child, after its descriptors are set: never returns.
[[noreturn]] void Exec(ExecArgs& exec, const RunOptions& options) {
  if (!options.read_only_folder.empty()) {
    // A mount of this child's own: the folder is read-only for the run, and
    // as it was for everyone else.
    const char* folder = options.read_only_folder.c_str();
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder, folder, nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::_exit(124);
    }
  }
  if (options.file_size_limit > 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
    const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                       static_cast<rlim_t>(options.file_size_limit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(124);
  }
  if (options.as_nobody &&
      (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
    ::_exit(124);
  }
  if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
  if (options.env.count("LD_PRELOAD")) ClearStaleClockSegment();
  ::execve(exec.program.c_str(), exec.argv.data(), exec.envp.data());
  ::_exit(127);
}

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Finds each new `pattern` in `text` from `from` on, including one that
// came split over two reads; moves `from` past what was looked at.
int CountNew(const std::string& text, const std::string& pattern, std::size_t& from) {
  int found = 0;
  std::size_t at = from;
  while ((at = text.find(pattern, at)) != std::string::npos) {
    ++found;
    at += pattern.size();
    from = at;
  }
  const std::size_t keep = pattern.size() - 1;
  if (text.size() > keep) from = std::max(from, text.size() - keep);
  return found;
}

// Feeds the output not yet fed to the user's terminal. The first time the
// shell's text at a stop comes, the terminal as it was just before it is
// kept in `at_stop_screen`.
void FeedUpToStop(PtyResult& result, const RunOptions& options, std::size_t& fed, bool& stop_seen) {
  const std::string_view output(result.output);
  std::size_t stop =
      options.as_job && !stop_seen ? output.find(kStoppedLine) : std::string_view::npos;
  if (stop != std::string_view::npos) {
    if (stop >= 2 && output.substr(stop - 2, 2) == "\r\n") stop -= 2;  // the shell's line end first
    if (fed <= stop) {
      result.terminal.Feed(output.substr(fed, stop - fed));
      fed = stop;
    }
    result.at_stop_screen = result.terminal;
    stop_seen = true;
  }
  result.terminal.Feed(output.substr(fed));
  fed = output.size();
}

// What the small shell of a job reports when the job has ended.
struct JobReport {
  int status = 0;
  int stops = 0;
  termios at_stop{};
};

// The small shell: runs the program as its job in the foreground, and each
// time the job stops writes its text and continues it in the foreground.
[[noreturn]] void RunAsJob(ExecArgs& exec, const RunOptions& options, int report) {
  ::signal(SIGTTOU, SIG_IGN);  // a shell takes its terminal back from the background
  const pid_t job = ::fork();
  if (job < 0) ::_exit(125);
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::signal(SIGTTOU, SIG_DFL);
    Exec(exec, options);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  JobReport r;
  for (;;) {
    if (::waitpid(job, &r.status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ::_exit(125);
    }
    if (!WIFSTOPPED(r.status)) break;
    if (r.stops++ == 0) ::tcgetattr(STDIN_FILENO, &r.at_stop);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    WriteAll(STDOUT_FILENO, std::string(kShellAtStop));
    ::poll(nullptr, 0, options.stopped_ms);
    if (r.stops > 1 || !options.background_first) ::tcsetpgrp(STDIN_FILENO, job);
    ::kill(-job, SIGCONT);
  }
  WriteAll(report, std::string(reinterpret_cast<const char*>(&r), sizeof r));
  ::_exit(0);
}

// Whatever the terminal's input holds now, read without waiting for a line
// end; its modes stay as they are.
std::string PendingInput(int slave) {
  termios modes{}, raw{};
  ::tcgetattr(slave, &modes);
  raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(slave, TCSANOW, &raw);
  std::string input;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(slave, buffer, sizeof buffer)) > 0) input.append(buffer, n);
  ::tcsetattr(slave, TCSANOW, &modes);
  return input;
}

void Decode(int status, int& exit_code, int& signal) {
  if (WIFEXITED(status)) exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) signal = WTERMSIG(status);
}

// Reads what is there now; false at the end of the data or on an error.
bool ReadSome(int fd, std::string& out, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, wait_ms);
  if (ready <= 0 || !(p.revents & (POLLIN | POLLHUP))) return false;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  out.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::string ReadAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

}  // namespace

PtyResult RunInPty(const std::string& program, const RunOptions& options) {
  PtyResult result;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  if (options.tostop) {
    termios modes{};
    ::tcgetattr(slave, &modes);
    modes.c_lflag |= TOSTOP;
    ::tcsetattr(slave, TCSANOW, &modes);
  }
  ::tcgetattr(slave, &result.before);
  ExecArgs exec(program, options);
  int report[2] = {-1, -1};
  if (options.as_job && ::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(master);
    if (::login_tty(slave) != 0) ::_exit(125);
    if (options.as_job) RunAsJob(exec, options, report[1]);
    Exec(exec, options);
  }
  if (options.as_job) ::close(report[1]);
  // The slave stays open here as well, so its modes can still be read once
  // the run has ended, and reads do not fail while it ends.
  // The terminal the user sees, fed as the output comes, so that a query
  // is answered with where the cursor stands then.
  result.terminal = VtScreen(options.rows, options.columns);
  for (std::size_t r = 0; r < options.shown_before.size(); ++r) {
    result.terminal.Feed("\x1b[" + std::to_string(r + 1) + ";1H" + options.shown_before[r]);
  }
  if (options.cursor_answer) {
    result.terminal.PlaceCursor(options.cursor_answer->column, options.cursor_answer->row);
  }
  std::size_t fed = 0;
  bool stop_seen = false;
  std::size_t position_scan = 0, attribute_scan = 0, typed = 0;
  std::int64_t typing_seen = -1;  // when the output first held the next typing's text
  int queries = 0;
  const std::int64_t deadline = NowMs() + options.timeout_ms;
  int status = 0;
  bool ended = false;
  while (!ended) {
    ReadSome(master, result.output, 10);
    FeedUpToStop(result, options, fed, stop_seen);
    for (int n = CountNew(result.output, "\x1b[6n", position_scan); n > 0; --n) {
      if (++queries == 1) ::tcgetattr(slave, &result.during);
      if (!options.cursor_answer) continue;
      WriteAll(master, "\x1b[" + std::to_string(result.terminal.cursor_row()) + ";" +
                           std::to_string(result.terminal.cursor_column()) + "R");
      ++result.positions_answered;
    }
    for (int n = CountNew(result.output, "\x1b[c", attribute_scan); n > 0; --n) {
      if (options.answer_attributes) WriteAll(master, "\x1b[?62;22c");
    }
    while (typed < options.typing.size()) {
      const Typing& typing = options.typing[typed];
      if (typing_seen < 0 && result.output.find(typing.after) != std::string::npos) {
        typing_seen = NowMs();
      }
      if (typing_seen < 0 || NowMs() < typing_seen + typing.delay_ms) break;
      WriteAll(master, typing.keys);
      if (typing.resize_to > 0) {
        FeedUpToStop(result, options, fed, stop_seen);
        winsize resized{};
        resized.ws_row = static_cast<unsigned short>(typing.resize_to);
        resized.ws_col = static_cast<unsigned short>(options.columns);
        ::ioctl(master, TIOCSWINSZ, &resized);  // the foreground gets SIGWINCH
        result.terminal.Resize(typing.resize_to);
      }
      if (typing.then) typing.then();
      ++typed;
      typing_seen = -1;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
    } else if (NowMs() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.timed_out = true;
      ended = true;
    }
  }
  while (ReadSome(master, result.output, 50)) {
  }
  FeedUpToStop(result, options, fed, stop_seen);
  ::tcgetattr(slave, &result.after);
  result.left_input = PendingInput(slave);
  ::close(master);
  ::close(slave);
  if (options.as_job) {
    JobReport r;
    const bool reported = ::read(report[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::close(report[0]);
    if (!reported) result.timed_out = true;
    status = r.status;
    result.stops = r.stops;
    result.at_stop = r.at_stop;
  }
  if (!result.timed_out) Decode(status, result.exit_code, result.signal);
  return result;
}

PipedResult RunPiped(const std::string& program, const RunOptions& options) {
  PipedResult result;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (!out || !err) throw std::runtime_error("tmpfile failed");
  ExecArgs exec(program, options);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();  // no controlling terminal, as under cron
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(fileno(out), STDOUT_FILENO);
    ::dup2(fileno(err), STDERR_FILENO);
    Exec(exec, options);
  }
  const std::int64_t deadline = NowMs() + options.timeout_ms;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (NowMs() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    ::poll(nullptr, 0, 5);
  }
  if (!result.timed_out) Decode(status, result.exit_code, result.signal);
  result.output = ReadAll(out);
  result.errors = ReadAll(err);
  std::fclose(out);
  std::fclose(err);
  return result;
}

Environment BaseEnvironment() {
  return {{"TERM", "xterm-256color"},
          {"LANG", "C.UTF-8"},
          {"PATH", "/usr/bin:/bin"},
          {"HOME", "/nonexistent"}};
}

std::string LibFaketimePath() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib",
                          "/usr/lib64", "/usr/local/lib"}) {
    const fs::path candidate = fs::path(dir) / "faketime" / "libfaketime.so.1";
    if (fs::exists(candidate, ec)) return candidate;
  }
  for (const auto& entry : fs::directory_iterator("/usr/lib", ec)) {
    const fs::path candidate = entry.path() / "faketime" / "libfaketime.so.1";
    if (fs::exists(candidate, ec)) return candidate;
  }
  return {};
}

bool PinClock(Environment& env, const std::string& when) {
#ifdef TAVRIMEX_TEST_CLOCK
  // A sanitized program deadlocks under libfaketime's preload; this build
  // of the program reads its clock from the environment instead.
  env["TAVRIMEX_TEST_CLOCK"] = when;
  return true;
#endif
  const std::string library = LibFaketimePath();
  if (library.empty()) return false;
  env["LD_PRELOAD"] = library;
  env["FAKETIME"] = when;
  env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
  env["FAKETIME_NO_CACHE"] = "1";
  return true;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace tavrimex::test
