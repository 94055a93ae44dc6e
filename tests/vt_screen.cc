/*
 * Replays terminal output onto a grid of cells so that tests can inspect the result. Feed splits
 * the bytes into characters for Put, control bytes for Control and escape sequences for Escape,
 * which passes complete CSI sequences on to Csi. The handlers share the cursor, the current
 * attributes in pen_ and a deferred wrap flag. Input that ends mid-sequence waits in pending_ for
 * the next Feed, and unsupported input is recorded rather than raised as an error.
 */
#include "vt_screen.h"

#include <algorithm>
#include <charconv>

#include "screen/cp437.h"

namespace tavrimex::test {
namespace {

// Swaps the red and blue bits and keeps the brightness bit: ANSI 1 gives 4, and ANSI 9 gives 8 | 4
// = 12.
int PcOfAnsi(int ansi) {
  constexpr int kSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // RGB <-> BGR, its own inverse
  return kSwap[ansi & 7] | (ansi & 8);
}

std::vector<int> Numbers(std::string_view params) {
  std::vector<int> numbers;
  if (params.empty()) return numbers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semi = params.find(';', start);
    // On the last part semi is npos, so the length is huge and substr cuts it at the end of the
    // string. "5;" yields {5, -1}.
    const std::string_view part = params.substr(start, semi - start);
    int n = -1;  // -1: left out, the default applies
    // from_chars leaves n untouched when it fails, so a number too large for int also counts as
    // left out.
    if (!part.empty()) std::from_chars(part.data(), part.data() + part.size(), n);
    numbers.push_back(n);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return numbers;
}

// Zero, a left-out value and a missing position all give the fallback, so "ESC[;5H" means row 1,
// column 5.
int Param(const std::vector<int>& p, std::size_t i, int fallback) {
  return i < p.size() && p[i] > 0 ? p[i] : fallback;
}

// The length of a UTF-8 sequence from its first byte; 0 for a stray byte.
std::size_t Utf8Length(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

VtScreen::VtScreen(int rows, int columns)
    : rows_(rows), columns_(columns), grid_(rows, std::vector<VtCell>(columns)) {}

// Both lookups use at(), so a position outside the grid throws std::out_of_range; row 0 becomes a
// huge index and throws too.
const VtCell& VtScreen::At(int column, int row) const { return grid_.at(row - 1).at(column - 1); }

void VtScreen::PlaceCursor(int column, int row) {
  column_ = std::clamp(column, 1, columns_);
  row_ = std::clamp(row, 1, rows_);
  wrap_pending_ = false;
}

std::string VtScreen::RowText(int row) const {
  std::string text;
  for (const VtCell& cell : grid_.at(row - 1)) AppendUtf8(text, cell.code_point);
  // In an all-blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int VtScreen::ColourAt(int column, int row) const {
  const int fg = At(column, row).fg;
  return fg < 0 ? 7 : PcOfAnsi(fg);
}

int VtScreen::BackgroundAt(int column, int row) const {
  const int bg = At(column, row).bg;
  return bg < 0 ? 0 : PcOfAnsi(bg);
}

void VtScreen::Feed(std::string_view bytes) {
  pending_.append(bytes);
  // This view points into pending_, so nothing called from the loop may change pending_ before the
  // erase at the end.
  const std::string_view in = pending_;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b == 0x1B) {
      const std::size_t n = Escape(in, i);
      if (n == 0) break;
      i += n;
    } else if (b < 0x20 || b == 0x7F) {
      Control(in[i]);
      ++i;
    } else {
      const std::size_t n = Utf8Length(b);
      if (n == 0) {
        Put(U'\uFFFD');
        ++i;
        continue;
      }
      if (i + n > in.size()) break;
      // The shift leaves just the payload bits of the first byte: 0x1F, 0x0F or 0x07 for lengths
      // 2, 3 and 4. E2 96 88 starts as 2, then becomes 0x96, then 0x2588.
      char32_t cp = n == 1 ? b : b & (0x7F >> n);
      for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (in[i + k] & 0x3F);
      Put(cp);
      i += n;
    }
  }
  // Drops only what was consumed; after a break, the incomplete tail stays at the front for the
  // next call.
  pending_.erase(0, i);
}

VtCell VtScreen::Blank() const {
  VtCell blank;
  blank.bg = pen_.bg;  // erasing fills with the background in force
  return blank;
}

void VtScreen::Put(char32_t cp) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    column_ = 1;
    LineFeed();
  }
  // The pen's own code point stays a space, which lets attributes_reset compare the whole pen with
  // a default cell.
  VtCell cell = pen_;
  cell.code_point = cp;
  grid_[row_ - 1][column_ - 1] = cell;
  if (column_ < columns_) {
    ++column_;
  } else {
    wrap_pending_ = true;  // as xterm: the wrap waits for the next character
  }
}

void VtScreen::Resize(int rows) {
  // As xterm does: rows above the cursor that no longer fit scroll off the
  // top; then rows are cut or added at the bottom.
  const int off_the_top = std::max(0, row_ - rows);
  // With 25 rows and the cursor on row 20, resizing to 10 scrolls off 10 rows and puts the cursor
  // on row 10. The 5 surplus rows below it are then cut without being added to scrolled_off_.
  for (int i = 0; i < off_the_top; ++i) {
    scrolled_off_.push_back(RowText(1));
    grid_.erase(grid_.begin());
  }
  row_ -= off_the_top;
  grid_.resize(static_cast<std::size_t>(rows), std::vector<VtCell>(columns_));
  rows_ = rows;
  wrap_pending_ = false;
}

// Moves down without touching the column. On the last row the grid scrolls instead: the top row's
// text must be saved before it is erased, and the new row takes the current background.
void VtScreen::LineFeed() {
  if (row_ < rows_) {
    ++row_;
    return;
  }
  scrolled_off_.push_back(RowText(1));
  grid_.erase(grid_.begin());
  grid_.emplace_back(columns_, Blank());
}

void VtScreen::Control(char byte) {
  switch (byte) {
    case '\r':
      column_ = 1;
      wrap_pending_ = false;
      break;
    case '\n':
    case '\v':
    case '\f':
      LineFeed();
      wrap_pending_ = false;
      break;
    case '\b':
      if (column_ > 1) --column_;
      wrap_pending_ = false;
      break;
    case '\a':
      break;
    default:
      unknown_.push_back(std::string(1, byte));
  }
}

// Returning 0 makes Feed stop and keep the bytes, so nothing may be recorded or applied before the
// sequence is known to be complete. For "ESC[1;31m" the scan stops at 'm', index 6, and the length
// is 7.
std::size_t VtScreen::Escape(std::string_view in, std::size_t at) {
  if (at + 1 >= in.size()) return 0;
  if (in[at + 1] != '[') {
    unknown_.push_back(std::string(in.substr(at, 2)));
    return 2;
  }
  std::size_t j = at + 2;
  while (j < in.size() && in[j] >= 0x30 && in[j] <= 0x3F) ++j;
  const std::size_t params_end = j;
  while (j < in.size() && in[j] >= 0x20 && in[j] <= 0x2F) ++j;
  if (j >= in.size()) return 0;
  const std::string_view whole = in.substr(at, j + 1 - at);
  Csi(in.substr(at + 2, params_end - at - 2), in.substr(params_end, j - params_end), in[j], whole);
  return whole.size();
}

void VtScreen::Csi(std::string_view params, std::string_view intermediates, char final_byte,
                   std::string_view whole) {
  const bool is_private = !params.empty() && params[0] == '?';
  const std::vector<int> p = Numbers(is_private ? params.substr(1) : params);
  auto unknown = [&] { unknown_.push_back(std::string(whole)); };

  if (intermediates == " " && final_byte == 'q') {
    // A left-out parameter is stored as 0, which stays distinct from the initial -1 that means no
    // such sequence came.
    cursor_style_ = p.empty() || p[0] < 0 ? 0 : p[0];
    return;
  }
  if (!intermediates.empty()) return unknown();
  if (is_private) {
    if (p.size() == 1 && p[0] == 25 && (final_byte == 'h' || final_byte == 'l')) {
      cursor_visible_ = final_byte == 'h';
    } else {
      unknown();
    }
    return;
  }
  wrap_pending_ = false;
  switch (final_byte) {
    case 'H':
    case 'f':
      // The sequence gives the row first, while PlaceCursor takes the column first. Its clamping
      // also keeps the relative moves below inside the grid.
      PlaceCursor(Param(p, 1, 1), Param(p, 0, 1));
      break;
    case 'A':
      PlaceCursor(column_, row_ - Param(p, 0, 1));
      break;
    case 'B':
      PlaceCursor(column_, row_ + Param(p, 0, 1));
      break;
    case 'C':
      PlaceCursor(column_ + Param(p, 0, 1), row_);
      break;
    case 'D':
      PlaceCursor(column_ - Param(p, 0, 1), row_);
      break;
    case 'K': {
      const int mode = p.empty() || p[0] < 0 ? 0 : p[0];
      if (mode == 0) Erase(column_, columns_, row_);
      if (mode == 1) Erase(1, column_, row_);
      if (mode == 2) Erase(1, columns_, row_);
      break;
    }
    case 'J': {
      const int mode = p.empty() || p[0] < 0 ? 0 : p[0];
      if (mode == 0) {
        Erase(column_, columns_, row_);
        for (int r = row_ + 1; r <= rows_; ++r) Erase(1, columns_, r);
      } else if (mode == 1) {
        // Rows above the cursor go entirely, then the cursor's row up to and including the cursor
        // cell. The cursor itself does not move.
        for (int r = 1; r < row_; ++r) Erase(1, columns_, r);
        Erase(1, column_, row_);
      } else {
        for (int r = 1; r <= rows_; ++r) Erase(1, columns_, r);
      }
      break;
    }
    case 'm':
      Sgr(p);
      break;
    case 'n':
      if (p.size() == 1 && p[0] == 6) {
        // Queries are only counted; no reply is produced here.
        ++position_queries_;
      } else {
        unknown();
      }
      break;
    case 'c':
      ++attribute_queries_;
      break;
    default:
      unknown();
  }
}

void VtScreen::Sgr(const std::vector<int>& params) {
  if (params.empty()) {
    pen_ = VtCell{};
    return;
  }
  // Parameters apply from left to right on top of the current pen, so "0;1;31" resets, then sets
  // bold, then sets foreground 1.
  for (int n : params) {
    if (n <= 0) {
      pen_ = VtCell{};
    } else if (n == 1) {
      pen_.bold = true;
    } else if (n == 22) {
      pen_.bold = false;
    } else if (n == 5) {
      pen_.blink = true;
    } else if (n == 25) {
      pen_.blink = false;
    } else if (n >= 30 && n <= 37) {
      pen_.fg = n - 30;
    } else if (n == 39) {
      pen_.fg = -1;
    } else if (n >= 40 && n <= 47) {
      pen_.bg = n - 40;
    } else if (n == 49) {
      pen_.bg = -1;
    } else if (n >= 90 && n <= 97) {
      pen_.fg = n - 90 + 8;
    } else if (n >= 100 && n <= 107) {
      pen_.bg = n - 100 + 8;
    } else {
      unknown_.push_back("SGR " + std::to_string(n));
    }
  }
}

// Both ends are inclusive and count from 1. Nothing is checked here, so callers must pass
// positions inside the grid.
void VtScreen::Erase(int from_column, int to_column, int row) {
  for (int c = from_column; c <= to_column; ++c) grid_[row - 1][c - 1] = Blank();
}

}  // namespace tavrimex::test
