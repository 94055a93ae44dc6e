#pragma once

#include <signal.h>

namespace tavrimex {

// SIGWINCH: the terminal was resized while the run goes on, so what it
// shows has moved (a terminal reflows or scrolls its rows as it is
// resized). The handler only sets a flag; the renderer repaints at its next
// draw. Only one may exist at a time; the previous handler comes back when
// it goes.
class ResizeSignal {
 public:
  ResizeSignal();
  ~ResizeSignal();
  ResizeSignal(const ResizeSignal&) = delete;
  ResizeSignal& operator=(const ResizeSignal&) = delete;

  // True once after the terminal was resized.
  bool TakeResized();

 private:
  struct sigaction previous_ {};
};

}  // namespace tavrimex
