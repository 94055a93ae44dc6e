#pragma once

// Runs the built program as a user or cron would, for the end-to-end tests:
// in a pseudo-terminal of `rows` x 80 that answers the program's cursor
// position query, or with its standard output going to a file.
//
//   RunOptions options;
//   options.args = {"/some/CALLER1"};
//   options.env = BaseEnvironment();             // TERM, LANG, PATH, HOME
//   PinClock(options.env, "1995-03-01 00:05:12"); // frozen wall clock
//   options.cwd = scratch.path();
//   options.cursor_answer = TerminalPosition{5, 1};  // row 5, column 1
//   PtyResult run = RunInPty(TAVRIMEX_BINARY, options);
//   EXPECT_EQ(run.exit_code, 0);
//   VtScreen vt(options.rows);
//   vt.PlaceCursor(1, 5);
//   vt.Feed(run.output);
//   EXPECT_TRUE(SameModes(run.before, run.after));
//
//   PipedResult piped = RunPiped(TAVRIMEX_BINARY, options);
//   EXPECT_EQ(piped.output.find('\x1b'), std::string::npos);
//
// To break a run, let it type Ctrl-C once its output holds a text:
//   options.typing = {{"Working...", "\x03"}};
// To stop it and have it continued, run it as a shell's job and type Ctrl-Z:
//   options.as_job = true;
//   options.typing = {{"Working...", "\x1a"}};

#include <termios.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vt_screen.h"

namespace tavrimex::test {

using Environment = std::map<std::string, std::string>;

struct TerminalPosition {
  int row = 1, column = 1;
};

// Keys typed into the terminal `delay_ms` after the output first held
// `after`; then `then` is called, if given. Typings come in order.
struct Typing {
  Typing(std::string after, std::string keys, int delay_ms = 0, std::function<void()> then = {})
      : after(std::move(after)), keys(std::move(keys)), delay_ms(delay_ms), then(std::move(then)) {}
  std::string after;
  std::string keys;
  int delay_ms;
  std::function<void()> then;
  int resize_to = 0;  // rows: the terminal is then resized to them
};

// What the small shell of a job writes while the job is stopped, before it
// continues it in the foreground: its job line and a prompt in colour.
inline constexpr std::string_view kShellAtStop =
    "\n[1]+  Stopped                 tavrimex\n\x1b[1;32m$\x1b[0m fg\ntavrimex\n";
// The shell's text as it comes out of the terminal begins with this.
inline constexpr std::string_view kStoppedLine = "[1]+  Stopped";

struct RunOptions {
  std::vector<std::string> args;  // after the program's name
  // The program's name (argv[0]): a bare name, as a shell that found the
  // program along PATH gives it; a path to start it as cron does.
  std::string argv0 = "tavrimex";
  Environment env;         // the whole environment of the run
  std::string cwd;         // empty: the tests' own working folder
  int timeout_ms = 20000;  // then the run is killed
  // What the system refuses the run (these need root; a test skips them
  // without): the run as the user nobody, a folder mounted read-only for
  // it alone, and a limit on the size of the files it writes (0: none).
  bool as_nobody = false;
  std::string read_only_folder;
  long file_size_limit = 0;
  // Terminal runs only:
  int rows = 25;
  int columns = 80;  // a wider terminal than the program's 80 columns
  // The answer to the first ESC[6n, where the terminal's cursor stands at
  // the start; none leaves every query unanswered. Later queries are
  // answered with where the cursor then stands (see PtyResult::terminal).
  std::optional<TerminalPosition> cursor_answer = TerminalPosition{};
  // What the terminal shows before the run, from row 1 on.
  std::vector<std::string> shown_before;
  bool answer_attributes = true;  // answer ESC[c as a VT220 would
  std::vector<Typing> typing;
  // Run as a job of a small shell in the terminal, as an interactive shell
  // runs it: in a process group of its own in the foreground. When the job
  // stops, the shell takes the terminal, writes kShellAtStop and continues
  // the job in the foreground.
  bool as_job = false;
  // The shell continues the job in the background at its first stop (and
  // in the foreground at the next), as `bg` does.
  bool background_first = false;
  // How long the shell leaves the job stopped before it continues it.
  int stopped_ms = 100;
  // The terminal stops a background job that writes to it (stty tostop).
  bool tostop = false;
};

struct PtyResult {
  std::string output;  // everything the run wrote to its terminal
  int exit_code = -1;  // -1 when a signal ended it or time ran out
  int signal = 0;      // the signal that ended it, else 0
  bool timed_out = false;
  termios before{};  // the terminal's modes as the run found them
  termios during{};  // as they were when the first ESC[6n came
  termios after{};   // and as it left them
  int positions_answered = 0;
  // What the terminal's input held for the shell after the run.
  std::string left_input;
  // Jobs only: how often the job stopped, and the terminal's modes when it
  // first had.
  int stops = 0;
  termios at_stop{};
  // The terminal as the user saw it: its rows before the run, then all that
  // the run and the shell wrote, through the resizes, as it came.
  VtScreen terminal;
  // The terminal as it was when the job first stopped, before the shell's
  // text.
  VtScreen at_stop_screen;
};

struct PipedResult {
  std::string output;  // standard output, written to a file
  std::string errors;  // standard error, to another file
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
};

PtyResult RunInPty(const std::string& program, const RunOptions& options);
// Standard input from /dev/null, no controlling terminal at all.
PipedResult RunPiped(const std::string& program, const RunOptions& options);

// TERM=xterm-256color, LANG=C.UTF-8, PATH=/usr/bin:/bin, HOME=/nonexistent.
Environment BaseEnvironment();
// Freezes the run's wall clock at `when` ("1995-03-01 00:05:12") through
// libfaketime; the monotonic clock keeps running. False when libfaketime
// is not installed. In a build with the test clock (TAVRIMEX_TEST_CLOCK,
// the sanitized build) the program's own clock is pinned instead, and child
// programs see the real time.
bool PinClock(Environment& env, const std::string& when);
// The libfaketime library, or empty.
std::string LibFaketimePath();

// The modes that matter to a user: flags and control characters.
bool SameModes(const termios& a, const termios& b);

}  // namespace tavrimex::test
