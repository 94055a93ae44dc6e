#pragma once

#include <string>
#include <vector>

#include "screen/cp437.h"
#include "screen/screen.h"

namespace tavrimex {

// Shows the screen where there is no terminal to draw on (cron, a pipe, a
// file): nothing while the run goes on, and at the end the rows the run
// wrote, those that scrolled off the top first, once as plain text with no
// escape sequence: a readable report in a cron mail.
class PlainRenderer : public Renderer {
 public:
  explicit PlainRenderer(Charset charset) : charset_(charset) {}

  void Changed(const ScreenModel&) override {}
  void Scrolled(const ScreenModel& model, const std::vector<Cell>& gone) override;
  void Flush(const ScreenModel&) override {}

  // The report: from the first to the last row that shows something the run
  // wrote, each row without its trailing blanks and ended by a line feed.
  // Rows in between that show nothing stay as empty lines, as on the screen.
  std::string Report(const ScreenModel& model) const;

 private:
  struct Line {
    std::string text;
    bool shown = false;  // holds a written glyph other than a blank
  };
  Line Render(const std::vector<Cell>& cells) const;

  Charset charset_;
  std::vector<Line> gone_;
};

}  // namespace tavrimex
