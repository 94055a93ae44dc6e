/*
 * Keeps the text screen as a grid of cells and turns written bytes into glyphs, cursor moves and
 * scrolls. Writes go from Screen::Write through the break check to WriteRaw, which reports one
 * change at its end, while a scroll is reported as it happens. The renderer is optional and only
 * reads the model.
 */
#include "screen/screen.h"

#include "os/dos_error.h"
#include "os/run_end.h"

namespace tavrimex {

// cells_ is sized from the clamped rows_, which must stay declared before it.
ScreenModel::ScreenModel(int rows, std::uint8_t video_mode)
    : rows_(rows < 1 ? 1 : rows),
      video_mode_(video_mode),
      cells_(rows_, std::vector<Cell>(kColumns)) {}

const Cell& ScreenModel::At(int column, int row) const { return cells_[row - 1][column - 1]; }

void ScreenModel::MoveCursor(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > rows_) return;
  column_ = column;
  row_ = row;
}

void ScreenModel::PlaceCursor(int column, int row) {
  column_ = column < 1 ? 1 : (column > kColumns ? kColumns : column);
  row_ = row < 1 ? 1 : (row > rows_ ? rows_ : row);
}

// With attribute 0x17, colour 140 (0x8C) keeps background 0x10, adds blink 0x80 and foreground
// 0x0C: 0x9C.
void ScreenModel::SetTextColor(int colour) {
  std::uint8_t blink = colour > 15 ? 0x80 : 0x00;
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | blink | (colour & 0x0F));
}

void ScreenModel::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  cursor_start_ = start;
  cursor_end_ = end;
  Notify();
}

void ScreenModel::ClearToLineEnd() {
  for (int c = column_; c <= kColumns; ++c) {
    cells_[row_ - 1][c - 1] = Cell{' ', attribute_, true};
  }
  Notify();
}

void ScreenModel::ClearScreen() {
  for (auto& row : cells_) {
    for (auto& cell : row) cell = Cell{' ', attribute_, true};
  }
  row_ = column_ = 1;
  Notify();
}

void ScreenModel::WriteRaw(std::string_view bytes) {
  for (char ch : bytes) {
    auto byte = static_cast<std::uint8_t>(ch);
    switch (byte) {
      case 7:  // the bell makes no mark
        break;
      case 8:
        if (column_ > 1) --column_;
        break;
      case 10:
        LineFeed();
        break;
      case 13:
        column_ = 1;
        break;
      default:
        PutGlyph(byte);
    }
  }
  Notify();
}

// The wrap comes at once, so a glyph in column 80 of the bottom row already scrolls.
void ScreenModel::PutGlyph(std::uint8_t glyph) {
  cells_[row_ - 1][column_ - 1] = Cell{glyph, attribute_, true};
  if (++column_ > kColumns) {
    column_ = 1;
    LineFeed();
  }
}

void ScreenModel::LineFeed() {
  if (row_ < rows_) {
    ++row_;
    return;
  }
  std::vector<Cell> gone = std::move(cells_.front());
  cells_.erase(cells_.begin());
  // The row that comes in is blank on a terminal too once it has scrolled,
  // so it counts as not yet drawn.
  cells_.emplace_back(kColumns, Cell{' ', attribute_, false});
  // Called once the grid has its full number of rows again, so the renderer may read any row.
  if (renderer_) renderer_->Scrolled(*this, gone);
}

void ScreenModel::Notify() {
  if (renderer_) renderer_->Changed(*this);
}

void ScreenModel::Flush() {
  if (renderer_) renderer_->Flush(*this);
}

void Screen::Write(std::string_view bytes) {
  CheckBreak();
  WriteRaw(bytes);
}

void Screen::WriteLine(std::string_view bytes) {
  Write(bytes);
  WriteRaw("\r\n");
}

void Screen::CheckBreak() {
  // TakeBreak is asked last because it uses the break up; with the check off, the break stays
  // pending.
  if (!break_check_ || !break_source_ || !break_source_->TakeBreak()) return;
  break_source_->DiscardTypeAhead();
  // WriteRaw rather than Write, which would check for a break again.
  WriteRaw("^C\r\n");
  throw RunEnd{dos::kUserBreak};
}

}  // namespace tavrimex
