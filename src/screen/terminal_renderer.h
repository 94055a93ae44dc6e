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
  // How much of the terminal a repaint clears.
  enum class Repaint {
    // From the first row the run wrote down: what the terminal showed
    // above it (the command just typed, the shell's earlier output) stays.
    kFromRunsFirstRow,
    // Everything: the terminal scrolled or was resized, so the run's rows
    // may stand anywhere.
    kWholeScreen,
  };
  // Something else may have written to the terminal (a child program, the
  // shell while the run was stopped): what it shows is no longer known. The
  // next draw resets the attributes, clears `how` much of the screen and
  // sends the whole model, cursor and cursor shape included. A whole repaint
  // asked for wins over a partial one until it is made.
  void Forget(Repaint how = Repaint::kWholeScreen);
  // The terminal now has `rows` rows: the next draw repaints it whole. A
  // terminal shorter than the model shows the model's rows around its
  // cursor.
  void Resize(int rows);
  // Where the terminal's cursor stands once the last draw is out: the
  // model's, on the terminal's rows.
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  int terminal_rows() const { return terminal_rows_; }
  // The sequence that puts the cursor at column 1 below the rows drawn so
  // far (a line feed on the bottom row when they reach it): where a shell's
  // text should go when the run is stopped.
  const std::string& below_drawn_rows() const { return below_; }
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
  void RepaintNow(const ScreenModel& model);
  // The model's rows shown on the terminal: those after `offset_`.
  void PlaceRows(const ScreenModel& model);
  void NoteCursor(const ScreenModel& model);
  void DrawCells(const ScreenModel& model);
  void SendScrolls();
  void SendCell(int column, int row, const Cell& cell);
  void SendCursorShape(const ScreenModel& model);
  void MoveTo(int column, int row);
  void SetAttribute(std::uint8_t attribute);
  std::uint8_t Shows(std::uint8_t attribute) const;

  int rows_;           // the model's
  int terminal_rows_;  // the terminal's, which may change while the run goes on
  int offset_ = 0;     // model rows above the terminal's top
  Charset charset_;
  Writer writer_;
  Clock clock_;
  std::vector<std::vector<Shown>> shadow_;
  int pending_scrolls_ = 0;
  bool dirty_ = false;
  bool repaint_ = false;  // the next draw clears the screen and sends it whole
  Repaint repaint_how_ = Repaint::kWholeScreen;
  int cursor_column_ = 1, cursor_row_ = 1;
  std::string below_;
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
