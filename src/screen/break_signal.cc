/*
 * Turns break signals into a flag that ordinary code polls. The handler stores the signal number
 * and raises the flag; TakeBreak clears it and keeps the number. Both variables are process-wide,
 * so signals arriving before a take merge into one break.
 */
#include "screen/break_signal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace tavrimex {
namespace {

volatile sig_atomic_t break_pending = 0;
volatile sig_atomic_t break_signal = 0;

void OnBreakSignal(int signal_number) {
  break_signal = signal_number;
  break_pending = 1;
}

}  // namespace

bool MayChangeTerminal(int tty_fd) {
  const pid_t foreground = tcgetpgrp(tty_fd);
  // ENOTTY means this is not the controlling terminal, so no job control applies; any other
  // failure counts as no.
  if (foreground < 0) return errno == ENOTTY;
  return foreground == getpgrp();
}

SignalBreak::SignalBreak(int tty_fd) : tty_fd_(tty_fd) {
  break_pending = 0;
  break_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], &action, &previous_[i]);
  }
}

SignalBreak::~SignalBreak() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], &previous_[i], nullptr);
  }
}

bool SignalBreak::TakeBreak() {
  if (!break_pending) return false;
  // Cleared before the number is read: a signal landing in between raises the flag again for the
  // next call.
  break_pending = 0;
  taken_signal_ = break_signal;
  return true;
}

void SignalBreak::DiscardTypeAhead() {
  if (tty_fd_ >= 0 && MayChangeTerminal(tty_fd_)) tcflush(tty_fd_, TCIFLUSH);
}

}  // namespace tavrimex
