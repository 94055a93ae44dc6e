/*
 * Draws through Console on a Screen and reads the cells back, checking characters, attributes and
 * the cursor's place. Most tests take a ConsoleAt, which has already detected the display for a
 * given video mode, and the table tests build a new one for each case so that no text, colour or
 * cursor position carries over. The banner tests share BannerRows as the expected picture and
 * ExpectBanner as the comparison, and differ in where the cursor starts.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/banner.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::RowText;
using test::RowTrimmed;

// Whole attribute bytes as read from a cell: the colour number in the low four bits, with
// background and blink bits 0.
constexpr std::uint8_t kYellow = 0x0E, kCyan = 0x0B, kWhite = 0x0F;

struct ConsoleAt {
  explicit ConsoleAt(std::uint8_t mode, int rows = 25) : screen(rows, mode), console(screen) {
    console.DetectDisplay();
  }
  // Must stay declared before the console: members are built in this order, and the console keeps
  // a reference to the screen.
  Screen screen;
  Console console;
};

// The attribute of each cell of row `row` from `from` to `to`.
std::vector<std::uint8_t> Attributes(const ScreenModel& s, int row, int from, int to) {
  std::vector<std::uint8_t> out;
  for (int c = from; c <= to; ++c) out.push_back(s.At(c, row).attribute);
  return out;
}

TEST(Console, MonochromeKeepsTheAttributeTheRunStartedWith) {
  ConsoleAt m(ScreenModel::kMonochromeMode);
  // No Colour value equals 0x70, so a single colour change that got through would show in the
  // attribute.
  m.screen.SetTextAttribute(0x70);
  m.console.SetColor(Colour::kBlinkingLightRed);
  m.console.ColorWrite(Colour::kLightRed, "status");
  m.console.ColorWriteLine(Colour::kBlinkingLightRed, " alarm");
  m.console.ColorCenterLine(Colour::kYellow, 5, "centred");
  m.console.BracketWrite("(a) b (c");
  m.console.DrawBanner(BannerPlacement::kCentred);
  EXPECT_EQ(m.screen.TextAttribute(), 0x70);
  for (int row = 1; row <= 25; ++row) {
    for (int c = 1; c <= 80; ++c) {
      // Cells the calls did not write are skipped, since they need not hold 0x70.
      if (m.screen.At(c, row).written) {
        ASSERT_EQ(m.screen.At(c, row).attribute, 0x70) << c << "," << row;
      }
    }
  }
}

// 140 is 128 + 12, or 0x8C. The second write must drop the blink bit again, giving 0x0C.
TEST(Console, ColourDisplaySetsColoursAndBlink) {
  ConsoleAt c(ScreenModel::kColorMode);
  c.console.ColorWrite(Colour::kBlinkingLightRed, "A");
  c.console.ColorWriteLine(Colour::kLightRed, "B");
  EXPECT_EQ(c.screen.At(1, 1).attribute, 0x8C);
  EXPECT_EQ(c.screen.At(2, 1).attribute, 0x0C);
  EXPECT_EQ(c.screen.CursorRow(), 2);
  EXPECT_EQ(c.screen.CursorColumn(), 1);
}

TEST(Console, BracketWriteHighlightsTheBracketedWords) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> colours;
    // The attribute after the call, which the next write would use.
    std::uint8_t left_in_force;
  };
  // The last two cases have unpaired brackets: "x(y" ends in cyan, and in ")(" the final bracket
  // is yellow itself but leaves cyan behind.
  const std::vector<Case> cases = {
      {"a(bc)d", {kWhite, kYellow, kCyan, kCyan, kYellow, kWhite}, kWhite},
      {"no brackets", std::vector<std::uint8_t>(11, kWhite), kWhite},
      {"x(y", {kWhite, kYellow, kCyan}, kCyan},
      {")(", {kYellow, kYellow}, kCyan},
  };
  for (const Case& k : cases) {
    ConsoleAt c(ScreenModel::kColorMode);
    c.console.BracketWrite(k.text);
    EXPECT_EQ(RowTrimmed(c.screen, 1), k.text);
    // The text starts at column 1 of a new screen, so cell n holds character n.
    EXPECT_EQ(Attributes(c.screen, 1, 1, static_cast<int>(k.text.size())), k.colours) << k.text;
    EXPECT_EQ(c.screen.TextAttribute(), k.left_in_force) << k.text;
    EXPECT_EQ(c.screen.CursorRow(), 1) << "no line end: " << k.text;
  }

  ConsoleAt c(ScreenModel::kColorMode);
  const std::string text = "(destination of CALLERn when archived)";
  c.console.BracketWrite(text);
  std::vector<std::uint8_t> expected(text.size(), kCyan);
  // Only the two brackets at the ends differ from the cyan between them.
  expected.front() = expected.back() = kYellow;
  EXPECT_EQ(Attributes(c.screen, 1, 1, static_cast<int>(text.size())), expected);
  EXPECT_EQ(c.screen.TextAttribute(), kWhite);
}

TEST(Console, CenterLineClearsTheRowAndStartsAtTheCentringColumn) {
  struct Case {
    std::size_t length;
    int column;
  };
  // Lengths and columns follow 40 minus half the length, rounded down: 16 gives 32, 47 gives 40 -
  // 23 = 17, 79 gives 1. 80 and 81 would give 0 and are raised to 1.
  for (const Case& k : {Case{16, 32}, {42, 19}, {47, 17}, {1, 40}, {79, 1}, {80, 1}, {81, 1}}) {
    ConsoleAt c(ScreenModel::kColorMode);
    c.screen.MoveCursor(1, 6);
    // A full row of marks, so that any cell CenterLine failed to clear shows up in the comparison.
    c.screen.Write(std::string(80, '#'));
    c.screen.SetTextColor(static_cast<int>(Colour::kYellow));
    const std::string text(k.length, 'x');
    c.console.CenterLine(6, text);
    std::string row = std::string(k.column - 1, ' ') + text;
    // Pads short rows with blanks and cuts the 81st character, which belongs to the next row.
    row.resize(80, ' ');
    EXPECT_EQ(RowText(c.screen, 6), row.substr(0, 80)) << k.length;
    // A text that reaches column 80 wraps before its line end.
    const int wraps = static_cast<int>((k.column - 1 + k.length) / 80);
    // For 79 characters wraps is 79 / 80 = 0 and the cursor ends on row 7; for 80 it is 1, so the
    // wrap and the line end together reach row 8.
    EXPECT_EQ(c.screen.CursorRow(), 7 + wraps) << k.length;
    EXPECT_EQ(c.screen.CursorColumn(), 1) << k.length;
    EXPECT_EQ(c.screen.TextAttribute(), kYellow) << "the colour stays: " << k.length;
  }
}

TEST(Console, CenterLineOfALongTextStartsAtColumnOneAndWraps) {
  ConsoleAt c(ScreenModel::kColorMode);
  const std::string text = std::string(80, 'a') + std::string(20, 'b');
  c.console.CenterLine(6, text);
  EXPECT_EQ(RowText(c.screen, 6), std::string(80, 'a'));
  // CenterLine clears row 6 alone; row 7 holds nothing but the overflow because the screen was
  // new.
  EXPECT_EQ(RowTrimmed(c.screen, 7), std::string(20, 'b'));
  EXPECT_EQ(c.screen.CursorRow(), 8);
}

TEST(Console, CenterLineOfAnEmptyTextLeavesTheRowCleared) {
  ConsoleAt c(ScreenModel::kColorMode);
  c.screen.MoveCursor(1, 6);
  c.screen.Write("old text");
  c.console.ColorCenterLine(Colour::kLightCyan, 6, "");
  EXPECT_EQ(RowTrimmed(c.screen, 6), "");
  // With no text to write, the cyan can only come from the clearing, which uses the attribute in
  // force.
  EXPECT_EQ(c.screen.At(1, 6).attribute, kCyan);
  EXPECT_EQ(c.screen.CursorRow(), 7);
  EXPECT_EQ(c.screen.CursorColumn(), 1);
}

struct Piece {
  std::string text;
  // The expected attribute as a plain number, compared with each cell of the piece, blanks
  // included.
  int colour;
};

// The banner, row by row, as the screen should show it.
std::vector<std::vector<Piece>> BannerRows() {
  // The glyphs are written out here instead of taken from the console's constants, so a wrong
  // constant there fails the test. A hex escape swallows every hex digit after it, so text
  // starting with one has to go in a separate literal.
  const std::string rule(43, '\xC4');
  return {
      {{"\xDA" + rule + "\xBF", 13}},
      {{"\xB3 ", 13},
       {std::string(kBannerName), 10},
       {"  \x03", 4},
       {std::string(kBannerCredit), 15},
       {"\x03  ", 4},
       {std::string(kBannerVersion), 10},
       {" \xB3", 13}},
      {{"\xB3 ", 13},
       {std::string(kBannerDate), 14},
       {std::string(9, ' '), 14},
       {std::string(kBannerNotice), 11},
       {" \xB3", 13}},
      {{"\xC0" + rule + "\xD9", 13}},
  };
}

// Checks the box with its top row on `top` and its left edge at `column`.
void ExpectBanner(const ScreenModel& s, int top, int column) {
  const auto rows = BannerRows();
  for (int r = 0; r < 4; ++r) {
    // Walks along the row piece by piece, so each piece's column follows from the lengths before
    // it.
    int c = column;
    for (const Piece& piece : rows[r]) {
      const int end = c + static_cast<int>(piece.text.size()) - 1;
      EXPECT_EQ(RowText(s, top + r, c, end), piece.text) << "row " << top + r << " col " << c;
      EXPECT_EQ(Attributes(s, top + r, c, end),
                std::vector<std::uint8_t>(piece.text.size(), piece.colour))
          << "row " << top + r << " col " << c;
      c = end + 1;
    }
    // After the last piece c is one past the right border: a box at column 19 ends on 63 and c is
    // 64.
    EXPECT_EQ(c, column + 45) << "row " << r + 1 << " is 45 wide";
  }
  EXPECT_EQ(s.CursorColumn(), 1);
  // The row below the box, or the bottom row when the box ends just above it: top 4 gives 8, top
  // 21 gives 25.
  EXPECT_EQ(s.CursorRow(), top + 4 < s.rows() ? top + 4 : s.rows());
  // The last piece drawn is the bottom border, whose colour stays in force.
  EXPECT_EQ(s.TextAttribute(), 13);
}

TEST(Console, BannerPiecesStandAtTheirColumnsInTheirColours) {
  for (auto [placement, column] :
       {std::pair{BannerPlacement::kColumnOne, 1}, {BannerPlacement::kCentred, 19}}) {
    ConsoleAt c(ScreenModel::kColorMode);
    // From row 3 the opening line end puts the box on rows 4 to 7; the rows on either side must
    // stay blank.
    c.screen.MoveCursor(1, 3);
    c.console.DrawBanner(placement);
    ExpectBanner(c.screen, 4, column);
    EXPECT_EQ(RowTrimmed(c.screen, 3), "");
    EXPECT_EQ(RowTrimmed(c.screen, 8), "");
  }
}

TEST(Console, BannerFromTheMiddleOfARowLeavesThatRowAsItWas) {
  ConsoleAt c(ScreenModel::kColorMode);
  c.screen.MoveCursor(1, 10);
  c.screen.Write(std::string(60, '='));
  // Back into the middle of the marks, to show that the opening line end neither erases nor splits
  // the row.
  c.screen.MoveCursor(30, 10);
  c.console.DrawBanner(BannerPlacement::kCentred);
  EXPECT_EQ(RowText(c.screen, 10), std::string(60, '=') + std::string(20, ' '));
  ExpectBanner(c.screen, 11, 19);
}

TEST(Console, BannerOnTheLastRowScrollsAndComesOutWhole) {
  for (auto [placement, column] :
       {std::pair{BannerPlacement::kColumnOne, 1}, {BannerPlacement::kCentred, 19}}) {
    ConsoleAt c(ScreenModel::kColorMode);
    c.screen.MoveCursor(1, 25);
    c.screen.Write("last row");
    c.console.DrawBanner(placement);
    // Five line ends on the bottom row: the box fills rows 21 to 24, the
    // row it started from is on row 20.
    EXPECT_EQ(RowTrimmed(c.screen, 20), "last row");
    // The opening line end lifts the old text to row 24 and the box starts on row 25; the four
    // line ends of the box then lift them to 20 and 21.
    ExpectBanner(c.screen, 21, column);
    EXPECT_EQ(RowTrimmed(c.screen, 25), "");
  }
}

TEST(Console, DetectDisplay) {
  struct Case {
    std::uint8_t mode;
    DisplayKind kind;
    bool colour;
    std::uint8_t style;
  };
  for (const Case& k : {Case{7, DisplayKind::kMonochrome, false, 1},
                        {3, DisplayKind::kColour, true, 0},
                        {2, DisplayKind::kColour, true, 0}}) {
    // Built by hand, because ConsoleAt detects the display in its constructor and the state before
    // detection is checked too.
    Screen screen(25, k.mode);
    Console console(screen);
    EXPECT_FALSE(console.color_display()) << "no colour before detection";
    console.DetectDisplay();
    EXPECT_EQ(console.display_kind(), k.kind) << int(k.mode);
    EXPECT_EQ(console.color_display(), k.colour) << int(k.mode);
    EXPECT_EQ(console.cursor_style(), k.style) << int(k.mode);
  }
}

TEST(Console, CursorShapes) {
  struct Case {
    std::uint8_t mode;
    std::uint8_t style, start, end;
  };
  for (const Case& k : {Case{7, 0, 12, 13}, {7, 1, 0, 13}, {3, 0, 6, 7}, {3, 1, 0, 7}}) {
    ConsoleAt c(k.mode);
    c.console.HideCursor();
    EXPECT_EQ(c.screen.cursor_start(), 32);
    EXPECT_EQ(c.screen.cursor_end(), 32);
    EXPECT_TRUE(c.screen.cursor_hidden());
    // Called on a hidden cursor, so both the start and the end line must be replaced.
    c.console.SetCursorStyle(k.style);
    EXPECT_EQ(c.screen.cursor_start(), k.start) << int(k.mode) << "/" << int(k.style);
    EXPECT_EQ(c.screen.cursor_end(), k.end) << int(k.mode) << "/" << int(k.style);
  }
}

}  // namespace
}  // namespace tavrimex
