#pragma once

#include <optional>
#include <string_view>

namespace tavrimex {

// What a terminal answered to the start-up queries: the cursor position
// report (ESC[row;colR) to ESC[6n, and the device attributes (ESC[?...c) to
// ESC[c. Terminals answer in order, so the attributes coming in means no
// position report is still on its way. Everything else (keys typed
// meanwhile, half sequences) is passed over.
struct TerminalAnswers {
  struct Position {
    int row = 0, column = 0;
  };
  std::optional<Position> position;
  bool attributes = false;
};

TerminalAnswers ScanAnswers(std::string_view input);

}  // namespace tavrimex
