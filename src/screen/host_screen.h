#pragma once

#include <memory>

#include "screen/screen.h"

namespace tavrimex {

// The screen of a real run. Picks the renderer at start: the terminal one
// when standard output is a terminal and TERM is set and not "dumb", else
// the plain one; installs the break signals; and at Finish (or destruction)
// draws what is left and puts every terminal mode back as it was found.
class HostScreen {
 public:
  HostScreen();
  ~HostScreen();
  HostScreen(const HostScreen&) = delete;
  HostScreen& operator=(const HostScreen&) = delete;

  Screen& screen();
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrimex
