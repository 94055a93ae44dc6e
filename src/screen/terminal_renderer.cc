#include "screen/terminal_renderer.h"

#include <time.h>

#include <algorithm>

namespace tavrimex {
namespace {

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC BGR -> ANSI RGB
constexpr std::uint8_t kPlain = 0x07;

// The first row that holds a cell the run wrote, else 0; the last, else 0.
int FirstWrittenRow(const ScreenModel& model) {
  for (int row = 1; row <= model.rows(); ++row) {
    for (const Cell& cell : model.Row(row)) {
      if (cell.written) return row;
    }
  }
  return 0;
}

int LastWrittenRow(const ScreenModel& model) {
  for (int row = model.rows(); row >= 1; --row) {
    for (const Cell& cell : model.Row(row)) {
      if (cell.written) return row;
    }
  }
  return 0;
}

// The cursor's shape: a start line in the upper half of the cell is a block.
bool IsBlock(const ScreenModel& model) { return model.cursor_start() * 2 <= model.cursor_end(); }

// The normal cursor of the display (an underline, a block on a monochrome
// one) is the user's own: the terminal's default shape. Any other shape is
// asked for as a block or an underline.
std::string ShapeSequence(const ScreenModel& model) {
  const bool mono = model.VideoMode() == ScreenModel::kMonochromeMode;
  if (IsBlock(model) == mono) return "\x1b[0 q";
  return IsBlock(model) ? "\x1b[1 q" : "\x1b[3 q";
}

}  // namespace

std::int64_t MonotonicMilliseconds() {
  // The renderer asks at every change of the screen, a million times over a
  // large log; the coarse clock answers in a fraction of the time, and its
  // few milliseconds of resolution are plenty for a 50 ms pace.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string SgrFor(std::uint8_t attribute, bool colour) {
  const bool blink = (attribute & 0x80) != 0;
  if (!colour) return blink ? "\x1b[0;5m" : "\x1b[0m";
  if (attribute == kPlain) return "\x1b[0m";
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string(fg < 8 ? 30 + kAnsiOfPc[fg] : 90 + kAnsiOfPc[fg - 8]);
  sgr += ';';
  sgr += std::to_string(40 + kAnsiOfPc[bg]);
  if (blink) sgr += ";5";
  sgr += 'm';
  return sgr;
}

TerminalRenderer::TerminalRenderer(int rows, Charset charset, Writer writer, Clock clock)
    : rows_(rows),
      terminal_rows_(rows),
      charset_(charset),
      writer_(std::move(writer)),
      clock_(std::move(clock)),
      shadow_(rows, std::vector<Shown>(ScreenModel::kColumns)) {}

void TerminalRenderer::Changed(const ScreenModel& model) {
  dirty_ = true;
  const std::int64_t now = clock_();
  if (drawn_once_ && now - last_draw_ < kDrawInterval) return;
  last_draw_ = now;
  drawn_once_ = true;
  Draw(model);
}

void TerminalRenderer::Scrolled(const ScreenModel&, const std::vector<Cell>&) {
  dirty_ = true;
  if (repaint_) return;  // the repaint sends every row where it now stands
  // A line feed on the terminal's bottom row scrolls it as the model
  // scrolled only when the two are of one height.
  if (terminal_rows_ != rows_) return Forget();
  // The terminal scrolls at the next draw, before any cell is sent; from
  // here on the shadow stands for the terminal as it will be then. Beyond a
  // screenful more scrolls change nothing the terminal shows.
  if (pending_scrolls_ >= rows_) return;
  ++pending_scrolls_;
  shadow_.erase(shadow_.begin());
  shadow_.emplace_back(ScreenModel::kColumns, Shown{' ', kPlain, true});
}

void TerminalRenderer::Flush(const ScreenModel& model) {
  last_draw_ = clock_();
  drawn_once_ = true;
  Draw(model);
}

void TerminalRenderer::Finish(const ScreenModel& model) {
  DrawCells(model);
  MoveTo(model.CursorColumn(), model.CursorRow() - offset_);
  out_ += "\x1b[0m";
  attribute_ = kPlain;
  if (!model.cursor_hidden()) out_ += ShapeSequence(model);
  out_ += "\x1b[?25h";
  cursor_ = CursorState::kShown;
  writer_(out_);
  out_.clear();
}

void TerminalRenderer::Forget(Repaint how) {
  if (!repaint_ || how == Repaint::kWholeScreen) repaint_how_ = how;
  repaint_ = true;
  dirty_ = true;
  pending_scrolls_ = 0;
}

void TerminalRenderer::Resize(int rows) {
  terminal_rows_ = rows > 0 ? rows : rows_;
  Forget(Repaint::kWholeScreen);
}

void TerminalRenderer::GiveBack(const ScreenModel& model) {
  dirty_ = true;
  Draw(model);
  // Shown in whatever shape it had before the run: a shape the run set is
  // put back by the repaint.
  writer_("\x1b[0m\x1b[?25h");
  attribute_ = kPlain;
  cursor_ = CursorState::kUnknown;
}

void TerminalRenderer::Draw(const ScreenModel& model) {
  if (!dirty_) return;
  DrawCells(model);
  SendCursorShape(model);
  MoveTo(model.CursorColumn(), model.CursorRow() - offset_);
  NoteCursor(model);
  if (out_.empty()) return;
  writer_(out_);
  out_.clear();
}

void TerminalRenderer::NoteCursor(const ScreenModel& model) {
  cursor_column_ = model.CursorColumn();
  cursor_row_ = model.CursorRow() - offset_;
  const int last = LastWrittenRow(model) - offset_;
  below_ = last < terminal_rows_ ? "\x1b[" + std::to_string(std::max(last, 0) + 1) + ";1H"
                                 : "\x1b[" + std::to_string(terminal_rows_) + ";1H\n";
}

void TerminalRenderer::PlaceRows(const ScreenModel& model) {
  // A terminal shorter than the model shows the rows that end at the
  // model's cursor, where the run writes.
  const int offset = terminal_rows_ >= rows_ ? 0
                                             : std::clamp(model.CursorRow() - terminal_rows_, 0,
                                                          rows_ - terminal_rows_);
  if (offset != offset_) {
    offset_ = offset;
    Forget(Repaint::kWholeScreen);
  }
}

void TerminalRenderer::RepaintNow(const ScreenModel& model) {
  // Plain attributes before the clear, so the cleared rows are plain
  // blanks, which the shadow then holds.
  const int first = FirstWrittenRow(model) - offset_;
  const bool whole = repaint_how_ == Repaint::kWholeScreen || first < 1;
  out_ += "\x1b[0m";
  attribute_ = kPlain;
  if (whole) {
    out_ += "\x1b[H\x1b[2J";
    at_column_ = at_row_ = 1;
  } else if (first <= terminal_rows_) {
    out_ += "\x1b[" + std::to_string(first) + ";1H\x1b[J";
    at_column_ = 1;
    at_row_ = first;
  }
  // Rows above the run's first one keep what they showed; the shadow knows
  // none of theirs, as the run never wrote there.
  for (int row = whole ? 1 : std::max(first + offset_, 1); row <= rows_; ++row) {
    std::fill(shadow_[row - 1].begin(), shadow_[row - 1].end(), Shown{' ', kPlain, true});
  }
  if (cursor_ != CursorState::kUntouched) cursor_ = CursorState::kUnknown;
  repaint_ = false;
  repaint_how_ = Repaint::kWholeScreen;
}

void TerminalRenderer::DrawCells(const ScreenModel& model) {
  dirty_ = false;
  colour_ = model.VideoMode() != ScreenModel::kMonochromeMode;
  PlaceRows(model);
  if (repaint_) RepaintNow(model);
  SendScrolls();
  const int last = std::min(rows_, offset_ + terminal_rows_);
  for (int row = offset_ + 1; row <= last; ++row) {
    const std::vector<Cell>& cells = model.Row(row);
    for (int column = 1; column <= ScreenModel::kColumns; ++column) {
      const Cell& cell = cells[column - 1];
      if (cell.written) SendCell(column, row, cell);
    }
  }
}

void TerminalRenderer::SendScrolls() {
  if (pending_scrolls_ == 0) return;
  // Line feeds on the bottom row scroll the terminal as the model scrolled;
  // with the attribute reset the rows that come in are plain blanks.
  MoveTo(1, rows_);
  SetAttribute(kPlain);
  out_.append(static_cast<std::size_t>(pending_scrolls_), '\n');
  pending_scrolls_ = 0;
  at_column_ = 0;  // a line feed may or may not return the carriage
}

void TerminalRenderer::SendCell(int column, int row, const Cell& cell) {
  Shown& shown = shadow_[row - 1][column - 1];
  const std::uint8_t attribute = Shows(cell.attribute);
  if (shown.known && shown.glyph == cell.glyph && shown.attribute == attribute) return;
  MoveTo(column, row - offset_);
  SetAttribute(attribute);
  AppendGlyph(out_, cell.glyph, charset_);
  shown = Shown{cell.glyph, attribute, true};
  // After column 80 the terminal holds a pending wrap: the next cell needs a
  // cursor move of its own.
  at_column_ = column < ScreenModel::kColumns ? column + 1 : 0;
}

void TerminalRenderer::SendCursorShape(const ScreenModel& model) {
  if (model.cursor_hidden()) {
    if (cursor_ != CursorState::kHidden) out_ += "\x1b[?25l";
    cursor_ = CursorState::kHidden;
  } else if (cursor_ == CursorState::kHidden || cursor_ == CursorState::kUnknown) {
    out_ += ShapeSequence(model);
    out_ += "\x1b[?25h";
    cursor_ = CursorState::kShown;
  }
}

void TerminalRenderer::MoveTo(int column, int row) {
  if (column == at_column_ && row == at_row_) return;
  out_ += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
  at_column_ = column;
  at_row_ = row;
}

void TerminalRenderer::SetAttribute(std::uint8_t attribute) {
  if (attribute_ == attribute) return;
  out_ += SgrFor(attribute, colour_);
  attribute_ = attribute;
}

// The attribute as this display shows it: a monochrome one has no colours,
// only the plain attribute and blink.
std::uint8_t TerminalRenderer::Shows(std::uint8_t attribute) const {
  if (colour_) return attribute;
  return static_cast<std::uint8_t>(kPlain | (attribute & 0x80));
}

}  // namespace tavrimex
