/*
 * Draws a text-screen model through the terminal renderer and checks the result twice over: the
 * bytes sent, and the picture a terminal emulator builds from those bytes. Writes to the model
 * reach the renderer, which appends its output to one string; Shown() hands the emulator the part
 * of that string it has not yet had, so it must be called again after further output before the
 * emulator is read. Drawing is held back by time, and time here is a plain variable the tests
 * move, so what is drawn and when is repeatable. Flush or Finish sends whatever is still held
 * back.
 */
#include "screen/terminal_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "vt_screen.h"

namespace tavrimex {
namespace {

using test::VtScreen;

// A model drawn through the renderer onto the small terminal, with a clock
// the test moves.
class Drawn : public ::testing::Test {
 protected:
  explicit Drawn(int rows = 25, std::uint8_t mode = ScreenModel::kColorMode,
                 Charset charset = Charset::kUtf8)
      : screen(rows, mode),
        renderer(
            rows, charset, [this](std::string_view b) { sent += b; }, [this] { return now; }),
        vt(rows) {
    // From here a write to the model can draw by itself, without a Flush; the throttling tests
    // depend on that.
    screen.SetRenderer(&renderer);
  }
  // Runs after each test of the fixture, so a sequence the emulator does not know fails the test
  // that sent it. Bytes that were not fed through Shown() are not covered.
  ~Drawn() override { EXPECT_EQ(vt.unknown_sequences(), std::vector<std::string>{}); }

  // What the terminal shows once everything sent so far has arrived.
  VtScreen& Shown() {
    // With nothing new, fed equals sent.size() and substr gives an empty string, so calling this
    // repeatedly does no harm.
    vt.Feed(sent.substr(fed));
    fed = sent.size();
    return vt;
  }
  // The model's row as the terminal should show it.
  std::string ModelRow(int row) const {
    std::string text;
    for (const Cell& cell : screen.Row(row)) AppendUtf8(text, Cp437ToUnicode(cell.glyph));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the row compares as "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Compares glyphs alone; a test that cares about colours or the cursor must check them itself.
  void ExpectSameRows() {
    Shown();
    for (int row = 1; row <= screen.rows(); ++row) {
      EXPECT_EQ(vt.RowText(row), ModelRow(row)) << "row " << row;
    }
  }

  // In milliseconds. The renderer's clock callback reads this member, so raising it is how a test
  // lets time pass.
  std::int64_t now = 1000;
  Screen screen;
  std::string sent;
  TerminalRenderer renderer;
  VtScreen vt;
  // How many bytes of sent the emulator has already been given.
  std::size_t fed = 0;
};

// PC attributes count blue as 1 and red as 4, ANSI the other way round, so 01h becomes 34 and 06h
// (red and green) becomes 33. Bit 3 picks the bright range: 0Ch becomes 91. Bit 7 is blink, added
// as 5. Plain 07h is a bare reset, yet 87h spells its colours out. Without colour just the blink
// remains.
TEST(SgrFor, PcColoursBecomeAnsiColours) {
  struct Case {
    std::uint8_t attribute;
    bool colour;
    std::string sgr;
  };
  for (const Case& k : {Case{0x07, true, "\x1b[0m"},
                        {0x0C, true, "\x1b[0;91;40m"},
                        {0x01, true, "\x1b[0;34;40m"},
                        {0x06, true, "\x1b[0;33;40m"},
                        {0x0E, true, "\x1b[0;93;40m"},
                        {0x8C, true, "\x1b[0;91;40;5m"},
                        {0x17, true, "\x1b[0;37;44m"},
                        {0x87, true, "\x1b[0;37;40;5m"},
                        {0x0C, false, "\x1b[0m"},
                        {0x8C, false, "\x1b[0;5m"}}) {
    EXPECT_EQ(SgrFor(k.attribute, k.colour), k.sgr) << int(k.attribute) << k.colour;
  }
}

TEST_F(Drawn, EveryAttributeShowsInItsColours) {
  for (int a = 0; a < 256; ++a) {
    screen.SetTextAttribute(static_cast<std::uint8_t>(a));
    // Spreads the 256 attributes over four rows of 80: attribute 200 lands at column 41 of row 3.
    screen.MoveCursor(a % 80 + 1, a / 80 + 1);
    screen.WriteRaw("X");
  }
  renderer.Finish(screen);
  Shown();
  for (int a = 0; a < 256; ++a) {
    const int column = a % 80 + 1, row = a / 80 + 1;
    EXPECT_EQ(vt.ColourAt(column, row), a & 0x0F) << a;
    EXPECT_EQ(vt.BackgroundAt(column, row), (a >> 4) & 0x07) << a;
    EXPECT_EQ(vt.BlinkAt(column, row), (a & 0x80) != 0) << a;
  }
  // ColourAt gave 7 for this same cell in the loop above; the raw fg shows that no colour was set
  // for it.
  EXPECT_EQ(vt.At(8, 1).fg, -1) << "07h is the terminal's own default";
  EXPECT_TRUE(vt.attributes_reset());
}

TEST_F(Drawn, OnlyCellsTheRunWroteAreSent) {
  // What the terminal showed before the run.
  for (int row = 1; row <= 25; ++row)
    vt.Feed("\x1b[" + std::to_string(row) + ";1H" + std::string(80, '.'));
  screen.MoveCursor(2, 5);
  screen.WriteRaw("Working...");
  screen.MoveCursor(70, 7);
  screen.ClearToLineEnd();
  renderer.Finish(screen);
  Shown();
  // One dot is left in column 1, ten letters fill columns 2 to 11, and 69 dots follow to column
  // 80.
  EXPECT_EQ(vt.RowText(5), "." + std::string("Working...") + std::string(69, '.'));
  // The blanks of a cleared line count as written, so the dots from column 70 on must go, although
  // the model's cells there were blank to begin with.
  EXPECT_EQ(vt.RowText(7), std::string(69, '.'));
  EXPECT_EQ(vt.RowText(6), std::string(80, '.'));
  EXPECT_EQ(vt.cursor_column(), 70);
  EXPECT_EQ(vt.cursor_row(), 7);
}

TEST_F(Drawn, GlyphsAreCodePage437) {
  // The length is given because the text holds a 00h byte, at which a plain C string would end.
  // That byte is expected to show as a blank.
  screen.WriteRaw(std::string_view("\x03\xDA\xC4\xBF\xB3\x01\x7F\x9B\xE1\x00|", 11));
  renderer.Flush(screen);
  EXPECT_EQ(Shown().RowText(1), "♥┌─┐│☺⌂¢ß |");
}

class DrawnAscii : public Drawn {
 protected:
  DrawnAscii() : Drawn(25, ScreenModel::kColorMode, Charset::kAscii) {}
};

TEST_F(DrawnAscii, GlyphsAreApproximatedInAscii) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    // Bell, backspace, line feed and carriage return act on the cursor or the speaker instead of
    // leaving a glyph.
    if (b != 7 && b != 8 && b != 10 && b != 13) all += static_cast<char>(b);
  }
  screen.WriteRaw(all);
  renderer.Finish(screen);
  for (unsigned char ch : sent) {
    // Carriage return and line feed fail this too, so the cursor has to be moved by escape
    // sequences here.
    ASSERT_TRUE(ch == 0x1b || (ch >= 0x20 && ch < 0x7F)) << int(ch);
  }
  Shown();
  EXPECT_EQ(vt.RowText(1).substr(0, 3), " oo");
  EXPECT_EQ(vt.RowText(2).substr(0, 4), "TUVW");  // row 1 took 00h to 53h but the controls
}

TEST_F(Drawn, ChangesAreDrawnAtMostEvery50Milliseconds) {
  screen.WriteRaw("a");  // the first change after a quiet time shows at once
  EXPECT_EQ(Shown().RowText(1), "a");
  now += 10;
  screen.WriteRaw("b");
  EXPECT_EQ(Shown().RowText(1), "a");
  // The time is now past the interval since "a" was drawn, so the held "b" goes out together with
  // "c".
  now += TerminalRenderer::kDrawInterval;
  screen.WriteRaw("c");
  EXPECT_EQ(Shown().RowText(1), "abc");
  screen.WriteRaw("d");
  EXPECT_EQ(Shown().RowText(1), "abc");
  screen.Flush();  // as before a child program runs
  EXPECT_EQ(Shown().RowText(1), "abcd");
  const std::size_t before = sent.size();
  screen.Flush();
  EXPECT_EQ(sent.size(), before) << "nothing changed, nothing sent";
}

TEST_F(Drawn, AMillionCounterUpdatesCostAFewDraws) {
  for (int i = 1; i <= 1'000'000; ++i) {
    // The clock gains 1 ms per thousand writes, 1000 ms in all, which leaves room for about 20
    // draws at 50 ms apart; 2000 bytes is then about 100 a draw.
    if (i % 1000 == 0) ++now;  // a second in all
    screen.MoveCursor(10, 12);
    screen.WriteRaw(std::to_string(i));
  }
  renderer.Finish(screen);
  EXPECT_LT(sent.size(), 2000u);
  EXPECT_EQ(Shown().RowText(12), "         1000000");
}

TEST_F(Drawn, UnchangedCellsAreNotSentAgain) {
  screen.MoveCursor(1, 3);
  screen.WriteRaw("status line");
  screen.Flush();
  const std::size_t before = sent.size();
  screen.MoveCursor(1, 3);
  screen.WriteRaw("status line");
  screen.Flush();
  // The second write also leaves the cursor where it was, so not even a cursor move is due.
  EXPECT_EQ(sent.size(), before);
  screen.MoveCursor(1, 3);
  screen.WriteRaw("status lime");
  screen.Flush();
  // The sole cell that differs is column 10, "n" to "m"; the second move puts the cursor after the
  // 11 letters, at column 12.
  EXPECT_EQ(sent.substr(before), "\x1b[3;10Hm\x1b[3;12H");
}

class DrawnShort : public Drawn {
 protected:
  DrawnShort() : Drawn(5) {}
};

TEST_F(DrawnShort, ScrollsReachTheTerminalInOrderBeforeTheCells) {
  // Full rows too, so the wrap at column 80 is met on the way.
  for (int i = 1; i <= 8; ++i) {
    screen.WriteRaw("line " + std::to_string(i) + "\r\n");
    if (i == 3) screen.WriteRaw(std::string(80, '=') + "\r\n");
  }
  screen.Flush();
  ExpectSameRows();
  // Drawn at every line, with the clock running.
  for (int i = 9; i <= 14; ++i) {
    now += 100;
    screen.SetTextColor(i % 16);
    screen.WriteRaw("line " + std::to_string(i) + "\r\n");
    ExpectSameRows();
  }
  EXPECT_EQ(vt.scrolled_off().back(), "line 10");
  // More than a screenful between two draws.
  for (int i = 15; i <= 40; ++i) screen.WriteRaw("line " + std::to_string(i) + "\r\n");
  screen.WriteRaw("end");
  renderer.Finish(screen);
  ExpectSameRows();
  EXPECT_EQ(vt.RowText(4), "line 40");
  EXPECT_EQ(vt.RowText(5), "end");
  EXPECT_EQ(vt.ColourAt(1, 5), screen.At(1, 5).attribute & 0x0F);
}

TEST_F(DrawnShort, TextOnTheBottomRowBeforeAScrollIsShownAfterIt) {
  screen.MoveCursor(1, 5);
  screen.WriteRaw("bottom");
  now += 100;
  screen.WriteRaw("\r\nnext");  // scrolls before "bottom" was ever drawn
  renderer.Finish(screen);
  ExpectSameRows();
  EXPECT_EQ(vt.RowText(4), "bottom");
  EXPECT_EQ(vt.RowText(5), "next");
}

TEST_F(Drawn, HiddenCursorAndEndOfRunShapes) {
  screen.SetCursorShape(32, 32);
  screen.WriteRaw("x");
  EXPECT_FALSE(Shown().cursor_visible());
  struct Case {
    std::uint8_t start, end;
    int style;
  };
  // The colour display's normal cursor is the underline: the user's own.
  for (const Case& k : {Case{0, 13, 1}, {12, 13, 0}, {0, 7, 1}, {6, 7, 0}}) {
    screen.SetCursorShape(k.start, k.end);
    screen.MoveCursor(4, 9);
    renderer.Finish(screen);
    Shown();
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_EQ(vt.cursor_style(), k.style) << int(k.start) << "-" << int(k.end);
    EXPECT_EQ(vt.cursor_column(), 4);
    EXPECT_EQ(vt.cursor_row(), 9);
    EXPECT_TRUE(vt.attributes_reset());
  }
}

TEST_F(Drawn, AnEndWithTheCursorStillHiddenShowsItInTheTerminalsOwnShape) {
  screen.SetCursorShape(32, 32);
  screen.SetTextColor(12);
  screen.WriteRaw("x");
  renderer.Finish(screen);
  Shown();
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor_style(), -1);
  EXPECT_TRUE(vt.attributes_reset());
}

// What a child program or the shell may leave on the terminal: text in its
// colours, a scroll, a cleared row, the cursor shown.
constexpr std::string_view kForeignOutput =
    "\x1b[31;44mrar: not found\r\n\x1b[1;5H\x1b[2Ktyped\r\n\x1b[25;1H\n\n\x1b[?25h";

TEST_F(Drawn, AfterForgettingTheWholeModelIsSentAgain) {
  screen.SetCursorShape(32, 32);
  screen.MoveCursor(1, 2);
  screen.SetTextAttribute(0x1E);
  screen.WriteRaw("Please wait!");
  screen.MoveCursor(1, 25);
  screen.SetTextAttribute(0x07);
  screen.WriteRaw("bottom");
  screen.Flush();
  // The second pass starts from the screen the first one repaired, this time with the terminal
  // handed over properly beforehand.
  for (bool give_back : {false, true}) {
    SCOPED_TRACE(give_back);
    if (give_back) {
      renderer.GiveBack(screen);  // as before a child runs: colours reset, cursor shown
      EXPECT_TRUE(Shown().cursor_visible());
      EXPECT_TRUE(vt.attributes_reset());
    }
    // Shown() comes first so that the renderer's own bytes arrive before the foreign ones. Those
    // go straight to the emulator, so the renderer cannot know of them until Forget().
    Shown().Feed(kForeignOutput);
    renderer.Forget();
    screen.Flush();
    ExpectSameRows();
    EXPECT_EQ(vt.ColourAt(1, 2), 14);
    EXPECT_EQ(vt.BackgroundAt(1, 2), 1);
    EXPECT_EQ(vt.At(1, 3), test::VtCell{}) << "the child's text is gone";
    // The foreign output showed the cursor, but the model still has it hidden, so the repaint must
    // hide it again.
    EXPECT_FALSE(vt.cursor_visible());
    EXPECT_EQ(vt.cursor_column(), 7);
    EXPECT_EQ(vt.cursor_row(), 25);
  }
  renderer.Finish(screen);
  EXPECT_TRUE(Shown().attributes_reset());
}

// The rows above the run's first are the sysop's: a repaint from that row
// down keeps them; the whole-screen one does not.
TEST_F(Drawn, ARepaintFromTheRunsFirstRowKeepsTheRowsAbove) {
  Shown().Feed("\x1b[1;1H$ typed before\x1b[2;1Hearlier output");
  screen.MoveCursor(1, 4);
  screen.WriteRaw("Working...");
  screen.MoveCursor(1, 6);
  screen.WriteRaw("Please wait!");
  screen.Flush();
  Shown().Feed("\x1b[7;1Hchild's line");
  // The topmost row written by the run is 4, so rows 1 and 2 stay while row 7, below it, is
  // blanked.
  renderer.Forget(TerminalRenderer::Repaint::kFromRunsFirstRow);
  screen.Flush();
  EXPECT_EQ(Shown().RowText(1), "$ typed before");
  EXPECT_EQ(vt.RowText(2), "earlier output");
  EXPECT_EQ(vt.RowText(4), "Working...");
  EXPECT_EQ(vt.RowText(7), "") << "the child's text is gone";
  // A whole repaint asked for meanwhile wins.
  renderer.Forget(TerminalRenderer::Repaint::kWholeScreen);
  // The later, narrower request must not shrink the one still pending.
  renderer.Forget(TerminalRenderer::Repaint::kFromRunsFirstRow);
  screen.Flush();
  EXPECT_EQ(Shown().RowText(1), "");
  EXPECT_EQ(vt.RowText(4), "Working...");
}

// Resized shorter than the model, the terminal shows the model's rows that
// end at its cursor; taller, the model's rows where they stand. Either way
// the rows are sent anew, none left stale.
TEST_F(Drawn, AResizedTerminalShowsTheRowsAtTheCursor) {
  for (int row = 1; row <= 25; ++row) {
    screen.MoveCursor(1, row);
    screen.WriteRaw("row " + std::to_string(row));
  }
  screen.MoveCursor(1, 22);
  screen.Flush();
  // The emulator and the renderer are resized separately; both must agree before the next draw.
  Shown().Resize(20);
  renderer.Resize(20);
  screen.Flush();
  EXPECT_EQ(renderer.terminal_rows(), 20);
  // The cursor's model row 22 becomes the last of 20 rows, an offset of 2: terminal row 1 shows
  // model row 3.
  for (int row = 1; row <= 20; ++row)
    EXPECT_EQ(Shown().RowText(row), "row " + std::to_string(row + 2));
  EXPECT_EQ(vt.cursor_row(), 20);
  // The drawn rows fill the terminal, so a line feed on the last one has to scroll a free row in.
  // With 30 rows, below, row 26 is already free and a move is enough.
  EXPECT_EQ(renderer.below_drawn_rows(), "\x1b[20;1H\n");
  vt.Resize(30);
  renderer.Resize(30);
  screen.Flush();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Shown().RowText(row), "row " + std::to_string(row));
  EXPECT_EQ(vt.cursor_row(), 22);
  EXPECT_EQ(renderer.below_drawn_rows(), "\x1b[26;1H");
}

class DrawnMonochrome : public Drawn {
 protected:
  DrawnMonochrome() : Drawn(25, ScreenModel::kMonochromeMode) {}
};

TEST_F(DrawnMonochrome, TheBlockIsTheNormalCursor) {
  screen.SetCursorShape(32, 32);
  screen.WriteRaw("x");
  // The reverse of the colour display: the full block maps to the default style 0, and the
  // underline has to be asked for as 3, a blinking underline.
  for (const auto& [start, style] : {std::pair{0, 0}, {12, 3}}) {
    screen.SetCursorShape(static_cast<std::uint8_t>(start), 13);
    renderer.Finish(screen);
    EXPECT_EQ(Shown().cursor_style(), style) << start;
  }
}

TEST_F(DrawnMonochrome, NoColourIsEverSent) {
  screen.SetTextAttribute(0x1E);
  screen.WriteRaw("yellow on blue");
  // 140 is 8Ch, colour 12 with the blink bit. The text before it has 14 letters, so the "!" stands
  // in column 15, and its blink must survive although its colour is dropped.
  screen.SetTextColor(140);
  screen.WriteRaw("!");
  renderer.Finish(screen);
  Shown();
  for (int c = 1; c <= 15; ++c) {
    EXPECT_EQ(vt.At(c, 1).fg, -1);
    EXPECT_EQ(vt.At(c, 1).bg, -1);
  }
  EXPECT_TRUE(vt.BlinkAt(15, 1));
  EXPECT_EQ(vt.RowText(1), "yellow on blue!");
}

}  // namespace
}  // namespace tavrimex
