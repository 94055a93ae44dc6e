#pragma once

#include <signal.h>

#include <array>

#include "screen/screen.h"

namespace tavrimex {

// Whether this process may change the modes of terminal `tty_fd` or flush
// it: not from the background of its own controlling terminal, where it
// would be stopped for trying. A terminal that is not the controlling one
// knows no job control.
bool MayChangeTerminal(int tty_fd);

// The user break of a real run: SIGINT (Ctrl-C), SIGQUIT (Ctrl-\), SIGTERM
// and SIGHUP only set a flag, which the screen takes at its next write while
// the break check is on. The handlers are restarting, so a break never makes a
// file operation fail with EINTR. The previous handlers come back when this goes.
class SignalBreak : public BreakSource {
 public:
  // `tty_fd` is the terminal whose typed-ahead keys a break throws away, or
  // -1 when there is none. It stays the caller's.
  explicit SignalBreak(int tty_fd);
  ~SignalBreak() override;
  SignalBreak(const SignalBreak&) = delete;
  SignalBreak& operator=(const SignalBreak&) = delete;

  bool TakeBreak() override;
  // The last of the signals that made up the break taken.
  int TakenSignal() const override { return taken_signal_; }
  void DiscardTypeAhead() override;

 private:
  static constexpr std::array<int, 4> kSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  int tty_fd_;
  int taken_signal_ = 0;
  std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace tavrimex
