#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/cp437.h"
#include "screen/screen.h"

namespace tavrimex {

// Milliseconds of CLOCK_MONOTONIC, which keeps running where the wall clock
// is pinned (the date tests freeze it).
std::int64_t MonotonicMilliseconds();

// The select graphic rendition that shows a PC attribute: 07h is the
// terminal's own default (ESC[0m); every other attribute gets an explicit
// foreground and background, and blink. With `colour` false (a monochrome
// display) no colour is ever sent, only blink.
std::string SgrFor(std::uint8_t attribute, bool colour);

// Draws the screen model on an ANSI terminal. It keeps a shadow of what the
// terminal shows and sends only the cells the run wrote that differ from it,
// so what the terminal showed before the run stays wherever the run did not
// write. Changes are drawn at most every kDrawInterval milliseconds, and at
// Flush and Finish: a progress counter updated a million times costs a few
// dozen draws.
class TerminalRenderer : public Renderer {
 public:
  static constexpr std::int64_t kDrawInterval = 50;
  using Writer = std::function<void(std::string_view)>;
  using Clock = std::function<std::int64_t()>;

  TerminalRenderer(int rows, Charset charset, Writer writer, Clock clock = MonotonicMilliseconds);

  void Changed(const ScreenModel& model) override;
  void Scrolled(const ScreenModel& model, const std::vector<Cell>& gone) override;
  void Flush(const ScreenModel& model) override;
  // The last draw of the run: everything, the terminal's cursor where the
  // model's stands, attributes reset, and the cursor shown: in the user's
  // own shape when the model's is the display's normal one (the terminal's
  // default, DECSCUSR 0), else as a block or an underline.
  void Finish(const ScreenModel& model);
  // Something else may have written to the terminal (a child program, the
  // shell while the run was stopped): what it shows is no longer known. The
  // next draw resets the attributes, clears the screen and sends the whole
  // model, cursor and cursor shape included.
  void Forget();
  // Gives the terminal back for a while (to a child program, or to the
  // shell at a stop): draws what is left, then resets the attributes and
  // shows the cursor. Forget() follows when the run takes it again.
  void GiveBack(const ScreenModel& model);

 private:
  struct Shown {
    std::uint8_t glyph = 0;
    std::uint8_t attribute = 0;
    bool known = false;  // false: whatever the terminal had before the run
  };
  // kUntouched: as the user had it; kUnknown: something else had the
  // terminal since.
  enum class CursorState { kUntouched, kUnknown, kHidden, kShown };

  void Draw(const ScreenModel& model);
  void Repaint();
  void DrawCells(const ScreenModel& model);
  void SendScrolls();
  void SendCell(int column, int row, const Cell& cell);
  void SendCursorShape(const ScreenModel& model);
  void MoveTo(int column, int row);
  void SetAttribute(std::uint8_t attribute);
  std::uint8_t Shows(std::uint8_t attribute) const;

  int rows_;
  Charset charset_;
  Writer writer_;
  Clock clock_;
  std::vector<std::vector<Shown>> shadow_;
  int pending_scrolls_ = 0;
  bool dirty_ = false;
  bool repaint_ = false;  // the next draw clears the screen and sends it whole
  std::int64_t last_draw_ = 0;
  bool drawn_once_ = false;
  bool colour_ = true;  // false on a monochrome display
  // The terminal's cursor and attribute as the bytes sent so far leave them;
  // column 0 when unknown (after column 80 the terminal holds a wrap).
  int at_column_ = 0, at_row_ = 0;
  int attribute_ = -1;  // -1: unknown
  CursorState cursor_ = CursorState::kUntouched;
  std::string out_;
};

}  // namespace tavrimex
