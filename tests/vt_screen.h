#pragma once

// A small terminal for the end-to-end tests: it takes the bytes a run wrote
// to its terminal (UTF-8 text, CR, LF with scrolling, BS, and the control
// sequences the terminal renderer sends) and keeps the grid, the cursor and
// the modes they leave, so a test can look at what a user would see.
//
//   VtScreen vt(25);
//   vt.PlaceCursor(1, 5);             // where the run was told its cursor is
//   vt.Feed(result.output);           // e.g. from RunInPty (pty_run.h)
//   EXPECT_EQ(vt.RowText(5), " Working...");
//   EXPECT_EQ(vt.ColourAt(2, 5), 15); // white, as a PC colour number
//   EXPECT_TRUE(vt.cursor_visible());
//   EXPECT_TRUE(vt.attributes_reset());
//   EXPECT_EQ(vt.unknown_sequences(), std::vector<std::string>{});
//
// Rows and columns count from 1. Colours are kept as ANSI colour numbers
// (0-15, -1 for the terminal's default); ColourAt and BackgroundAt give
// them back as PC colour numbers (default foreground 7, background 0).

#include <string>
#include <string_view>
#include <vector>

namespace tavrimex::test {

struct VtCell {
  char32_t code_point = U' ';
  int fg = -1;  // ANSI 0-15, -1 default
  int bg = -1;
  bool blink = false;
  bool bold = false;
  bool operator==(const VtCell&) const = default;
};

class VtScreen {
 public:
  explicit VtScreen(int rows = 25, int columns = 80);

  void Feed(std::string_view bytes);
  void PlaceCursor(int column, int row);
  // The terminal is resized to `rows` rows.
  void Resize(int rows);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const VtCell& At(int column, int row) const;
  // The row as UTF-8, trailing blanks dropped.
  std::string RowText(int row) const;
  // PC colour numbers of a cell (see the header comment).
  int ColourAt(int column, int row) const;
  int BackgroundAt(int column, int row) const;
  bool BlinkAt(int column, int row) const { return At(column, row).blink; }

  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  // The last DECSCUSR parameter (1/2 block, 3/4 underline), -1 if none came.
  int cursor_style() const { return cursor_style_; }
  // No colour, blink or bold in force for the text that would come next.
  bool attributes_reset() const { return pen_ == VtCell{}; }

  // ESC[6n and ESC[c seen.
  int position_queries() const { return position_queries_; }
  int attribute_queries() const { return attribute_queries_; }
  // Rows that scrolled off the top, oldest first, as RowText gives them.
  const std::vector<std::string>& scrolled_off() const { return scrolled_off_; }
  // Every escape sequence this terminal does not know, as received.
  const std::vector<std::string>& unknown_sequences() const { return unknown_; }

 private:
  void Put(char32_t code_point);
  void LineFeed();
  void Control(char byte);
  // Consumes an escape sequence starting at `at`; gives its length, 0 when
  // it is not complete.
  std::size_t Escape(std::string_view bytes, std::size_t at);
  void Csi(std::string_view params, std::string_view intermediates, char final_byte,
           std::string_view whole);
  void Sgr(const std::vector<int>& params);
  void Erase(int from_column, int to_column, int row);
  VtCell Blank() const;

  int rows_, columns_;
  std::vector<std::vector<VtCell>> grid_;
  int row_ = 1, column_ = 1;
  bool wrap_pending_ = false;
  VtCell pen_;
  bool cursor_visible_ = true;
  int cursor_style_ = -1;
  int position_queries_ = 0, attribute_queries_ = 0;
  std::vector<std::string> scrolled_off_;
  std::vector<std::string> unknown_;
  std::string pending_;  // a sequence or a character split across Feed calls
};

}  // namespace tavrimex::test
