#include "screen/host_screen.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "os/unique_fd.h"
#include "screen/answer_reader.h"
#include "screen/break_signal.h"
#include "screen/cp437.h"
#include "screen/plain_renderer.h"
#include "screen/resize_signal.h"
#include "screen/stop_signal.h"
#include "screen/terminal_renderer.h"

namespace tavrimex {
namespace {

constexpr int kDefaultRows = 25;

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
  if (!tty.valid() && on_stdout) tty.reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
  return tty;
}

int TerminalRows(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  return kDefaultRows;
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

// The terminal renderer of a run on a terminal. A child program gets the
// terminal in the modes the run found it in, and a stop gives it back so;
// after either the run takes its own modes again and draws its rows anew:
// from its first row down, or the whole screen when the child or the shell
// scrolled it (which the cursor's place, asked of the terminal, tells) or
// the terminal was resized.
class TtyRenderer : public TerminalRenderer {
 public:
  TtyRenderer(int rows, Charset charset, Writer writer, StopSignals& stops, AnswerReader* answers,
              std::function<int()> terminal_rows)
      : TerminalRenderer(rows, charset, std::move(writer)),
        stops_(stops),
        answers_(answers),
        terminal_rows_(std::move(terminal_rows)) {}

  void Changed(const ScreenModel& model) override {
    ForgetIfDisturbed();
    TerminalRenderer::Changed(model);
  }
  void Flush(const ScreenModel& model) override {
    ForgetIfDisturbed();
    TerminalRenderer::Flush(model);
  }
  void ChildStarting(const ScreenModel& model) override {
    Flush(model);
    // An answer still due would be echoed while the child runs.
    if (answers_ && stops_.HoldsModes()) answers_->ReadLateAnswers();
    given_at_ = {cursor_column(), cursor_row()};
    StopSignals::Hold hold;
    GiveBack(model);
    stops_.GiveBack();
  }
  void ChildEnded(const ScreenModel& model) override {
    stops_.TakeAgain();
    // A stop while the child ran is covered by this repaint: whatever the
    // shell wrote then came after the place the child was given.
    std::ignore = stops_.TakeContinued();
    Forget(HowToRepaint());
    TerminalRenderer::Flush(model);
  }
  void Final(const ScreenModel& model) {
    ForgetIfDisturbed();
    Finish(model);
  }

 private:
  struct Place {
    int column = 1, row = 1;
  };

  void ForgetIfDisturbed() {
    if (resize_.TakeResized()) Resize(terminal_rows_());
    if (!stops_.TakeContinued()) return;
    // The stop put the cursor below the drawn rows; the shell wrote there.
    given_at_ = {1, StopRow()};
    Forget(HowToRepaint());
  }

  // The row the stop left the cursor on: below the drawn rows, or the
  // bottom one, after a line feed there that scrolled the screen.
  int StopRow() const {
    const std::string& below = below_drawn_rows();
    return below.ends_with("\n") ? 0 : std::atoi(below.c_str() + 2);
  }

  // What the terminal shows above the run stays, unless it moved: the
  // cursor now stands above where it was given away (the screen was
  // cleared), or on the bottom row elsewhere than it was (it may have
  // scrolled). A terminal that does not answer is taken to have scrolled.
  Repaint HowToRepaint() {
    if (!answers_ || !stops_.HoldsModes() || given_at_.row < 1) return Repaint::kWholeScreen;
    const auto now = answers_->AskCursorPositionAgain();
    if (!now) return Repaint::kWholeScreen;
    const bool unmoved = now->row == given_at_.row && now->column == given_at_.column;
    if (now->row < given_at_.row || (now->row >= terminal_rows() && !unmoved)) {
      return Repaint::kWholeScreen;
    }
    return Repaint::kFromRunsFirstRow;
  }

  StopSignals& stops_;
  AnswerReader* answers_;
  std::function<int()> terminal_rows_;
  ResizeSignal resize_;
  Place given_at_;
};

// A break throws away the keys typed ahead: those in the terminal and those
// the answers' reader has read on the way.
class TerminalBreak : public BreakSource {
 public:
  TerminalBreak(BreakSource& signals, AnswerReader* answers)
      : signals_(signals), answers_(answers) {}
  bool TakeBreak() override { return signals_.TakeBreak(); }
  void DiscardTypeAhead() override {
    signals_.DiscardTypeAhead();
    if (answers_) answers_->DropKeys();
  }

 private:
  BreakSource& signals_;
  AnswerReader* answers_;
};

}  // namespace

struct HostScreen::Impl {
  UniqueFd tty;
  std::optional<termios> found_modes;  // the terminal's modes before the run
  std::unique_ptr<SignalBreak> brk;
  std::unique_ptr<AnswerReader> answers;
  std::unique_ptr<TerminalBreak> terminal_break;
  std::unique_ptr<StopSignals> stops;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<TtyRenderer> terminal;
  std::unique_ptr<PlainRenderer> plain;
  bool finished = false;

  void StartTerminal();
  void StartPlain();
  void Finish();
  void Write(std::string_view bytes);
};

void HostScreen::Impl::StartTerminal() {
  const int fd = tty.valid() ? tty.get() : STDOUT_FILENO;
  const int rows = TerminalRows(fd);
  const bool mono = Set("NO_COLOR");
  screen =
      std::make_unique<Screen>(rows, mono ? ScreenModel::kMonochromeMode : ScreenModel::kColorMode);

  // Only the foreground may change the modes and read answers; a run in the
  // background would be stopped for trying.
  termios modes{};
  if (tty.valid() && MayChangeTerminal(tty.get()) && ::tcgetattr(tty.get(), &modes) == 0) {
    found_modes = modes;
    // No line editing and no echo, so neither typed keys nor the answers
    // spoil the screen; signals stay, so Ctrl-C still breaks.
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    ::tcsetattr(tty.get(), TCSANOW, &modes);
  }
  // From here on a stop gives the terminal back as it was found.
  stops = std::make_unique<StopSignals>(STDOUT_FILENO, tty.get(), found_modes, modes);
  std::optional<TerminalAnswers::Position> position;
  if (found_modes) {
    answers = std::make_unique<AnswerReader>(tty.get());
    position = answers->AskCursorPosition();
  }
  if (position) {
    screen->PlaceCursor(position->column, position->row);
  } else {
    // Enough line feeds leave the cursor on the bottom row for certain.
    WriteAll(STDOUT_FILENO, "\r" + std::string(static_cast<std::size_t>(rows - 1), '\n'));
    screen->PlaceCursor(1, rows);
  }
  screen->SetTextAttribute(0x07);
  const int terminal_fd = fd;
  terminal = std::make_unique<TtyRenderer>(
      rows, LocaleCharset(), [this](std::string_view bytes) { Write(bytes); }, *stops,
      answers.get(), [terminal_fd] { return TerminalRows(terminal_fd); });
  screen->SetRenderer(terminal.get());
}

// A draw is never cut by a stop, and a stop after it knows to give the
// cursor and the colours back.
void HostScreen::Impl::Write(std::string_view bytes) {
  StopSignals::Hold hold;
  WriteAll(STDOUT_FILENO, bytes);
  stops->Drawn(terminal ? std::string_view(terminal->below_drawn_rows()) : std::string_view());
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
  if (terminal) terminal->Final(*screen);
  if (plain) WriteReport(plain->Report(*screen));
  if (!stops) return;
  // No answer to the run's questions may reach the shell; the keys typed
  // meanwhile do.
  if (answers && stops->HoldsModes()) {
    answers->ReadLateAnswers();
    answers->PutBackKeys();
  }
  stops->GiveBack();
  stops.reset();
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
  impl_->terminal_break = std::make_unique<TerminalBreak>(*impl_->brk, impl_->answers.get());
  impl_->screen->SetBreakSource(impl_->terminal_break.get());
}

HostScreen::~HostScreen() { Finish(); }

Screen& HostScreen::screen() { return *impl_->screen; }

void HostScreen::Finish() { impl_->Finish(); }

}  // namespace tavrimex
