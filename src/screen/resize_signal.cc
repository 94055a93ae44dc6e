/*
 * A SIGWINCH handler sets a flag shared by the whole process, which TakeResized reads and clears;
 * the destructor restores the earlier handler.
 */
#include "screen/resize_signal.h"

namespace tavrimex {
namespace {

volatile sig_atomic_t resized = 0;

void OnResize(int) { resized = 1; }

}  // namespace

ResizeSignal::ResizeSignal() {
  resized = 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &previous_);
}

ResizeSignal::~ResizeSignal() { ::sigaction(SIGWINCH, &previous_, nullptr); }

bool ResizeSignal::TakeResized() {
  if (!resized) return false;
  // Cleared before the caller asks for the size, so a later resize counts again.
  resized = 0;
  return true;
}

}  // namespace tavrimex
