#include "screen/stop_signal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/child_group.h"
#include "screen/break_signal.h"

namespace tavrimex {
namespace {

// What the handlers use; all of it is set before they are installed, and
// the flags change with the signals held.
struct Terminal {
  int out = -1, tty = -1;
  bool has_modes = false;
  termios found{}, run{};
  volatile sig_atomic_t drawn = 0;      // cursor hidden, colours set
  volatile sig_atomic_t taken = 0;      // the run's modes are in force
  volatile sig_atomic_t wanted = 0;     // and should be (not while a child runs)
  volatile sig_atomic_t continued = 0;  // since the last TakeContinued
  // Where the cursor goes before the terminal is given back at a stop.
  char below[32] = {};
  std::size_t below_size = 0;
};
Terminal terminal;

constexpr char kGiveBack[] = "\x1b[0m\x1b[?25h";

void Fill(sigset_t& set, bool all) {
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  if (all) {
    sigaddset(&set, SIGTTIN);
    sigaddset(&set, SIGTTOU);
  }
}

// Async-signal-safe from here: only write, tcsetattr, sigaction,
// sigprocmask, kill and raise.
void TakeModesIfForeground() {
  if (terminal.wanted && !terminal.taken && terminal.has_modes && MayChangeTerminal(terminal.tty)) {
    ::tcsetattr(terminal.tty, TCSADRAIN, &terminal.run);
    terminal.taken = 1;
  }
}

void GiveModesBack() {
  if (terminal.drawn) {
    // The stop comes between two draws, so this never splits a sequence.
    [[maybe_unused]] const ssize_t n = ::write(terminal.out, kGiveBack, sizeof kGiveBack - 1);
    terminal.drawn = 0;
  }
  // Also while a child runs (stopped with the run): the shell's text goes
  // below the run's rows, not into them.
  [[maybe_unused]] const ssize_t m = ::write(terminal.out, terminal.below, terminal.below_size);
  if (terminal.taken) {
    ::tcsetattr(terminal.tty, TCSADRAIN, &terminal.found);
    terminal.taken = 0;
  }
}

// The child program the run waits for is in a process group of its own,
// which the terminal's Ctrl-Z and the shell's continue do not reach: it is
// stopped and continued with the run.
void ContinueChild() {
  if (const int group = WaitedChildGroup(); group > 0) ::kill(-group, SIGCONT);
}

// By SIGSTOP: the kernel drops a SIGTSTP to a group that has become
// orphaned (an archiver's process whose parent shell has ended), never a
// SIGSTOP.
void StopChild() {
  if (const int group = WaitedChildGroup(); group > 0) ::kill(-group, SIGSTOP);
}

void OnContinue(int) {
  const int saved = errno;
  ContinueChild();
  TakeModesIfForeground();
  terminal.continued = 1;
  errno = saved;
}

void OnStop(int sig) {
  const int saved = errno;
  GiveModesBack();
  StopChild();
  // Stop for real: the signal again, with its default action, which comes
  // once it is no longer held.
  struct sigaction stop {
  }, mine{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(sig, &stop, &mine);
  ::raise(sig);
  sigset_t only, previous;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, &previous);  // stopped here until continued
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ::sigaction(sig, &mine, nullptr);
  // Also where the stop was refused (an orphaned process group).
  OnContinue(sig);
  errno = saved;
}

}  // namespace

StopSignals::Hold::Hold(bool all) {
  sigset_t held;
  Fill(held, all);
  ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

StopSignals::Hold::~Hold() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

StopSignals::StopSignals(int out, int tty, std::optional<termios> found, const termios& run) {
  terminal.out = out;
  terminal.tty = tty;
  terminal.has_modes = found.has_value() && tty >= 0;
  if (found) terminal.found = *found;
  terminal.run = run;
  terminal.drawn = 0;
  terminal.below_size = 0;
  terminal.taken = terminal.has_modes ? 1 : 0;
  terminal.wanted = terminal.taken;
  terminal.continued = 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  Fill(action.sa_mask, true);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    action.sa_handler = kSignals[i] == SIGCONT ? OnContinue : OnStop;
    ::sigaction(kSignals[i], &action, &previous_[i]);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
}

void StopSignals::Drawn(std::string_view below) {
  terminal.below_size = std::min(below.size(), sizeof terminal.below);
  std::copy_n(below.data(), terminal.below_size, terminal.below);
  terminal.drawn = 1;
}

bool StopSignals::HoldsModes() const { return terminal.taken != 0; }

void StopSignals::GiveBack() {
  Hold hold(true);
  terminal.wanted = 0;
  terminal.drawn = 0;
  if (terminal.taken && MayChangeTerminal(terminal.tty)) {
    ::tcsetattr(terminal.tty, TCSADRAIN, &terminal.found);
  }
  terminal.taken = 0;
}

void StopSignals::TakeAgain() {
  Hold hold(true);
  terminal.wanted = 1;
  TakeModesIfForeground();
}

bool StopSignals::TakeContinued() {
  if (!terminal.continued) return false;
  Hold hold;
  terminal.continued = 0;
  return true;
}

}  // namespace tavrimex
