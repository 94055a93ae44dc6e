#include "screen/host_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "os/unique_fd.h"
#include "screen/break_signal.h"
#include "screen/cp437.h"
#include "screen/plain_renderer.h"
#include "screen/terminal_query.h"
#include "screen/terminal_renderer.h"

namespace tavrimex {
namespace {

constexpr int kDefaultRows = 25;
constexpr std::int64_t kAnswerWait = 300;  // milliseconds

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal went away; nothing is left to show it on
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool DrawsOnTerminal() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
         std::string_view(term) != "dumb";
}

// The controlling terminal, else (when it cannot be opened) standard output
// itself when that is a terminal.
UniqueFd OpenTerminal(bool on_stdout) {
  UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty.valid() && on_stdout) tty.Reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
  return tty;
}

int TerminalRows(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  return kDefaultRows;
}

// Asks where the terminal's cursor stands and waits a little for the
// answer, with relative timeouts only (the wall clock may be pinned).
std::optional<TerminalAnswers::Position> AskCursorPosition(int tty) {
  WriteAll(tty, "\x1b[6n\x1b[c");
  std::string input;
  const std::int64_t deadline = MonotonicMilliseconds() + kAnswerWait;
  for (;;) {
    const std::int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) break;
    pollfd p{tty, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    char buffer[256];
    const ssize_t n = ::read(tty, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    input.append(buffer, static_cast<std::size_t>(n));
    if (ScanAnswers(input).attributes) break;
  }
  return ScanAnswers(input).position;
}

// The report goes to a pipe or a file. A reader that went away must not
// turn the run's exit code into a death by SIGPIPE.
void WriteReport(const std::string& report) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previous);
  WriteAll(STDOUT_FILENO, report);
  ::sigaction(SIGPIPE, &previous, nullptr);
}

// The terminal renderer of a run on a terminal: a child program gets the
// terminal in the modes the run found it in, and the run's own come back
// after it.
class TtyRenderer : public TerminalRenderer {
 public:
  TtyRenderer(int rows, Charset charset, Writer writer, int tty, termios found, termios run)
      : TerminalRenderer(rows, charset, std::move(writer)), tty_(tty), found_(found), run_(run) {}
  void ChildStarting(const ScreenModel& model) override {
    Flush(model);
    ::tcsetattr(tty_, TCSADRAIN, &found_);
  }
  void ChildEnded(const ScreenModel&) override { ::tcsetattr(tty_, TCSADRAIN, &run_); }

 private:
  int tty_;
  termios found_, run_;
};

}  // namespace

struct HostScreen::Impl {
  UniqueFd tty;
  std::optional<termios> found_modes;  // the terminal's modes before the run
  std::unique_ptr<SignalBreak> brk;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<TerminalRenderer> terminal;
  std::unique_ptr<PlainRenderer> plain;
  bool finished = false;

  void StartTerminal();
  void StartPlain();
  void Finish();
};

void HostScreen::Impl::StartTerminal() {
  const int fd = tty.valid() ? tty.get() : STDOUT_FILENO;
  const int rows = TerminalRows(fd);
  const bool mono = Set("NO_COLOR");
  screen =
      std::make_unique<Screen>(rows, mono ? ScreenModel::kMonochromeMode : ScreenModel::kColorMode);

  // Only the foreground may change the modes and read answers; a run in the
  // background would be stopped for trying.
  std::optional<TerminalAnswers::Position> position;
  termios modes{};
  if (tty.valid() && MayChangeTerminal(tty.get()) && ::tcgetattr(tty.get(), &modes) == 0) {
    found_modes = modes;
    // No line editing and no echo, so neither typed keys nor the answers
    // spoil the screen; signals stay, so Ctrl-C still breaks.
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    ::tcsetattr(tty.get(), TCSANOW, &modes);
    position = AskCursorPosition(tty.get());
  }
  if (position) {
    screen->PlaceCursor(position->column, position->row);
  } else {
    // Enough line feeds leave the cursor on the bottom row for certain.
    WriteAll(STDOUT_FILENO, "\r" + std::string(static_cast<std::size_t>(rows - 1), '\n'));
    screen->PlaceCursor(1, rows);
  }
  screen->SetTextAttribute(0x07);
  auto writer = [](std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); };
  if (found_modes) {
    terminal = std::make_unique<TtyRenderer>(rows, LocaleCharset(), writer, tty.get(), *found_modes,
                                             modes);
  } else {
    terminal = std::make_unique<TerminalRenderer>(rows, LocaleCharset(), writer);
  }
  screen->SetRenderer(terminal.get());
}

void HostScreen::Impl::StartPlain() {
  screen = std::make_unique<Screen>(kDefaultRows, ScreenModel::kMonochromeMode);
  plain = std::make_unique<PlainRenderer>(LocaleCharset());
  screen->SetRenderer(plain.get());
}

void HostScreen::Impl::Finish() {
  if (finished) return;
  finished = true;
  screen->SetRenderer(nullptr);
  if (terminal) terminal->Finish(*screen);
  if (plain) WriteReport(plain->Report(*screen));
  if (found_modes) ::tcsetattr(tty.get(), TCSADRAIN, &*found_modes);
}

HostScreen::HostScreen() : impl_(std::make_unique<Impl>()) {
  const bool on_terminal = DrawsOnTerminal();
  impl_->tty = OpenTerminal(on_terminal);
  impl_->brk = std::make_unique<SignalBreak>(impl_->tty.get());
  if (on_terminal) {
    impl_->StartTerminal();
  } else {
    impl_->StartPlain();
  }
  impl_->screen->SetBreakSource(impl_->brk.get());
}

HostScreen::~HostScreen() { Finish(); }

Screen& HostScreen::screen() { return *impl_->screen; }

void HostScreen::Finish() { impl_->Finish(); }

}  // namespace tavrimex
