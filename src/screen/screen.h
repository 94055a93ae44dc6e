#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavrimex {

// One character cell: a code page 437 byte and its attribute (bits 0-3
// foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = 0x07;
  bool written = false;  // the run has drawn this cell (renderers skip others)
  bool operator==(const Cell&) const = default;
};

class ScreenModel;

// Shows the model somewhere. Renderers are told of every change and decide
// themselves when to draw; they are asked to draw everything at Flush, before
// a child program runs and at the end of the run.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void Changed(const ScreenModel& model) = 0;
  // The model scrolled up one row; `gone` is the row that left the top.
  virtual void Scrolled(const ScreenModel& model, const std::vector<Cell>& gone) = 0;
  virtual void Flush(const ScreenModel& model) = 0;
  // Around a child program: the screen is drawn whole before it starts, and
  // a terminal gets its own modes back for the child's time.
  virtual void ChildStarting(const ScreenModel& model) { Flush(model); }
  virtual void ChildEnded(const ScreenModel&) {}
};

// Where a user break comes from: the platform's signal flag, or a test.
class BreakSource {
 public:
  virtual ~BreakSource() = default;
  // True once after a break arrived.
  virtual bool TakeBreak() = 0;
  // The signal behind the last break taken, 0 when none is known.
  virtual int TakenSignal() const { return 0; }
  // Throws away keys typed ahead.
  virtual void DiscardTypeAhead() = 0;
};

// The text screen: 80 columns by `rows` rows of cells, a cursor, the current
// attribute, the cursor shape and the break check. Rows and columns count
// from 1. Every operation works on the model; renderers only show it, so
// CursorRow and the cells are always answered from here.
class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr std::uint8_t kMonochromeMode = 7;
  static constexpr std::uint8_t kColorMode = 3;

  explicit ScreenModel(int rows = 25, std::uint8_t video_mode = kColorMode);

  int rows() const { return rows_; }
  int columns() const { return kColumns; }
  const Cell& At(int column, int row) const;
  const std::vector<Cell>& Row(int row) const { return cells_[row - 1]; }

  std::uint8_t VideoMode() const { return video_mode_; }

  // Moves outside the screen, row or column 0 included, are ignored.
  void MoveCursor(int column, int row);
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  // Places the cursor without any rule: used once at start, when the
  // terminal reports where its cursor stands.
  void PlaceCursor(int column, int row);

  std::uint8_t TextAttribute() const { return attribute_; }
  void SetTextAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  // 0-15: foreground := colour, blink off; above 15: foreground := its low
  // four bits, blink on. The background stays.
  void SetTextColor(int colour);

  // Start and end scan line; a start line with bit 5 set hides the cursor.
  void SetCursorShape(std::uint8_t start, std::uint8_t end);
  std::uint8_t cursor_start() const { return cursor_start_; }
  std::uint8_t cursor_end() const { return cursor_end_; }
  bool cursor_hidden() const { return (cursor_start_ & 0x20) != 0; }

  // Blanks from the cursor to column 80 in the current attribute; the cursor
  // stays.
  void ClearToLineEnd();
  // Blanks everything; the cursor goes to column 1 of row 1.
  void ClearScreen();

  // Writes bytes at the cursor in the current attribute. 7 (bell), 8 (back
  // one column), 10 (line feed) and 13 (column 1) are controls; every other
  // byte is a glyph. After column 80 the text goes on at column 1 of the
  // next row; a line feed on the bottom row scrolls up, with a blank row in
  // the current attribute. While the break check is on, a pending break is
  // honoured first (see Screen::Write).
  void WriteRaw(std::string_view bytes);

  void SetRenderer(Renderer* renderer) { renderer_ = renderer; }
  void Flush();
  void BeforeChild() {
    if (renderer_) renderer_->ChildStarting(*this);
  }
  void AfterChild() {
    if (renderer_) renderer_->ChildEnded(*this);
  }

 private:
  void PutGlyph(std::uint8_t glyph);
  void LineFeed();
  void Notify();

  int rows_;
  std::uint8_t video_mode_;
  std::vector<std::vector<Cell>> cells_;
  int row_ = 1, column_ = 1;
  std::uint8_t attribute_ = 0x07;
  std::uint8_t cursor_start_ = 6, cursor_end_ = 7;
  Renderer* renderer_ = nullptr;
};

// The screen as the program writes to it: the model plus the break check.
class Screen : public ScreenModel {
 public:
  using ScreenModel::ScreenModel;

  void SetBreakSource(BreakSource* source) { break_source_ = source; }
  bool break_check() const { return break_check_; }
  void SetBreakCheck(bool on) { break_check_ = on; }

  // A write honours a pending break while the break check is on: the keys
  // typed ahead are thrown away, "^C" and a line end are written, and the
  // run ends with 255.
  void Write(std::string_view bytes);
  void WriteLine(std::string_view bytes = {});
  // Honours a pending break now, if the break check is on.
  void CheckBreak();
  // The signal behind the break that ended the run, 0 when none is known.
  int BreakSignal() const { return break_source_ ? break_source_->TakenSignal() : 0; }

 private:
  BreakSource* break_source_ = nullptr;
  bool break_check_ = true;
};

}  // namespace tavrimex
