/*
 * Checks the model's cells and cursor directly, then the break check of Screen with a fake break
 * source. The model tests mostly run without a renderer, since the model answers by itself; one
 * attaches a recorder to check the order of notifications. Rows, columns and attributes are worked
 * out by hand from the bytes written.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include "os/run_end.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::FakeBreak;
using test::RowText;
using test::RowTrimmed;

// Records what a renderer is told, in order.
class RecordingRenderer : public Renderer {
 public:
  std::vector<std::string> events;
  std::vector<std::vector<Cell>> gone;
  void Changed(const ScreenModel&) override { events.push_back("changed"); }
  void Scrolled(const ScreenModel&, const std::vector<Cell>& row) override {
    events.push_back("scrolled");
    // Copied, because the row handed over is a local of LineFeed and is gone after the call.
    gone.push_back(row);
  }
  void Flush(const ScreenModel&) override { events.push_back("flush"); }
};

// Columns 75 to 80 take six of the ten digits; the other four fill columns 1 to 4 of row 4,
// leaving the cursor on column 5.
TEST(ScreenModel, WritingPastColumn80GoesOnAtColumnOneOfTheNextRow) {
  ScreenModel screen(25);
  screen.MoveCursor(75, 3);
  screen.WriteRaw("0123456789");
  EXPECT_EQ(RowText(screen, 3, 75, 80), "012345");
  EXPECT_EQ(RowText(screen, 4, 1, 4), "6789");
  EXPECT_EQ(screen.CursorColumn(), 5);
  EXPECT_EQ(screen.CursorRow(), 4);
}

// With 3 rows, the first two line ends only move the cursor down to row 3; the one after "bottom"
// scrolls.
TEST(ScreenModel, LineFeedOnTheBottomRowScrollsInABlankRowOfTheCurrentAttribute) {
  ScreenModel screen(3);
  RecordingRenderer renderer;
  screen.SetRenderer(&renderer);
  screen.WriteRaw("top\r\nmiddle\r\n");
  screen.SetTextColor(14);
  screen.WriteRaw("bottom\r\n");
  EXPECT_EQ(RowTrimmed(screen, 1), "middle");
  EXPECT_EQ(RowTrimmed(screen, 2), "bottom");
  EXPECT_EQ(RowTrimmed(screen, 3), "");
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorColumn(), 1);
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(screen.At(c, 3).attribute, 0x0E);
    EXPECT_FALSE(screen.At(c, 3).written);  // a terminal's new row is blank already
  }
  // The renderer hears of the scroll, with the row that left, before the
  // change that follows it.
  ASSERT_EQ(renderer.gone.size(), 1u);
  EXPECT_EQ(renderer.gone[0][0].glyph, 't');
  // Each WriteRaw reports one change however many bytes it holds, and SetTextColor reports none.
  EXPECT_EQ(renderer.events, (std::vector<std::string>{"changed", "scrolled", "changed"}));
}

// The wrap does not wait for another glyph: x lands in row 2 and is scrolled up to row 1 in the
// same write.
TEST(ScreenModel, WritingTheLastCellOfTheBottomRowScrolls) {
  ScreenModel screen(2);
  screen.MoveCursor(80, 2);
  screen.WriteRaw("x");
  EXPECT_EQ(screen.At(80, 1).glyph, 'x');
  EXPECT_EQ(screen.CursorRow(), 2);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(ScreenModel, OnlyBell8LineFeedAndCarriageReturnAreControls) {
  ScreenModel screen(25);
  screen.MoveCursor(5, 2);
  screen.WriteRaw("ab\a");  // the bell makes no mark and does not move
  EXPECT_EQ(screen.CursorColumn(), 7);
  // Backspace only moves the cursor from column 7 to 6; it is the X that replaces the b.
  screen.WriteRaw("\bX");
  EXPECT_EQ(RowText(screen, 2, 5, 7), "aX ");
  screen.WriteRaw("\ry");
  EXPECT_EQ(screen.At(1, 2).glyph, 'y');
  screen.WriteRaw("\n");
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorColumn(), 2);  // a line feed alone keeps the column

  screen.MoveCursor(1, 4);
  screen.WriteRaw("\b");  // already at column 1
  EXPECT_EQ(screen.CursorColumn(), 1);

  // Every other byte is a glyph: NUL, the heart, tab, ESC, box drawing, DEL, FFh.
  const std::string glyphs("\x00\x03\x09\x1b\x0c\xb3\xc4\x7f\xff", 9);
  screen.MoveCursor(1, 5);
  // The string was built with its length, 9, as its leading NUL would otherwise end it.
  screen.WriteRaw(glyphs);
  EXPECT_EQ(RowText(screen, 5, 1, 9), glyphs);
  EXPECT_EQ(screen.CursorColumn(), 10);
  EXPECT_EQ(screen.CursorRow(), 5);
}

TEST(ScreenModel, MovesOutsideTheScreenAreIgnored) {
  ScreenModel screen(25);
  screen.MoveCursor(10, 12);
  // One coordinate out of range drops the whole move: {0, 5} must not change the row either.
  for (auto [column, row] : {std::pair{0, 5}, {5, 0}, {0, 0}, {81, 5}, {5, 26}, {-1, 3}}) {
    screen.MoveCursor(column, row);
    EXPECT_EQ(screen.CursorColumn(), 10) << column << "," << row;
    EXPECT_EQ(screen.CursorRow(), 12) << column << "," << row;
  }
  screen.MoveCursor(80, 25);
  EXPECT_EQ(screen.CursorColumn(), 80);
  EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(ScreenModel, ClearingUsesTheCurrentAttribute) {
  ScreenModel screen(25);
  screen.MoveCursor(1, 4);
  screen.WriteRaw(std::string(80, '#'));
  screen.SetTextColor(12);
  // The 80 glyphs wrapped the cursor to row 5, so it has to be brought back to row 4.
  screen.MoveCursor(40, 4);
  screen.ClearToLineEnd();
  EXPECT_EQ(screen.CursorColumn(), 40);
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(RowText(screen, 4, 38, 41), "##  ");
  EXPECT_EQ(screen.At(39, 4).attribute, 0x07);
  EXPECT_EQ(screen.At(40, 4).attribute, 0x0C);
  EXPECT_EQ(screen.At(80, 4).attribute, 0x0C);
  EXPECT_TRUE(screen.At(80, 4).written);  // a clearing must reach the terminal

  screen.ClearScreen();
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
  // Column 39 lay left of the earlier clearing and kept 0x07; only ClearScreen gives it 0x0C.
  EXPECT_EQ(screen.At(39, 4), (Cell{' ', 0x0C, true}));
  EXPECT_EQ(screen.At(80, 25), (Cell{' ', 0x0C, true}));
}

TEST(ScreenModel, ColoursAbove15BlinkUntilAColourUpTo15) {
  ScreenModel screen(25);
  screen.SetTextAttribute(0x17);  // a blue background stays through it all
  // 140 is 0x8C: above 15, so blink is set, and its low four bits give foreground 12.
  screen.SetTextColor(140);
  EXPECT_EQ(screen.TextAttribute(), 0x9C);  // blinking light red
  screen.WriteRaw("!");
  EXPECT_EQ(screen.At(1, 1).attribute, 0x9C);
  screen.SetTextColor(12);
  EXPECT_EQ(screen.TextAttribute(), 0x1C);
  screen.SetTextColor(0);
  // Colour 0 clears the foreground bits only, so background 0x10 is left.
  EXPECT_EQ(screen.TextAttribute(), 0x10);
}

TEST(ScreenModel, CursorShape) {
  ScreenModel screen(25);
  // 32 is 0x20, the bit that hides the cursor; a start line of 0 has it clear.
  screen.SetCursorShape(32, 32);
  EXPECT_TRUE(screen.cursor_hidden());
  screen.SetCursorShape(0, 13);
  EXPECT_FALSE(screen.cursor_hidden());
  EXPECT_EQ(screen.cursor_start(), 0);
  EXPECT_EQ(screen.cursor_end(), 13);
}

// Each test gets a fresh screen with the check on, as Screen starts, and sets brk.pending to make
// a break arrive.
class ScreenBreak : public ::testing::Test {
 protected:
  ScreenBreak() { screen.SetBreakSource(&brk); }
  Screen screen{25};
  FakeBreak brk;
};

TEST_F(ScreenBreak, APendingBreakEndsTheRunAtTheNextWrite) {
  screen.MoveCursor(1, 10);
  screen.Write("before");
  brk.pending = true;
  // Caught by hand rather than with EXPECT_THROW, so that the exit code can be read.
  try {
    screen.Write("after");
    FAIL() << "the write went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.exit_code, 255);
  }
  EXPECT_EQ(brk.discarded, 1);
  // The check throws before WriteRaw sees "after", so only "^C" and its line end follow the
  // earlier text.
  EXPECT_EQ(RowTrimmed(screen, 10), "before^C");
  EXPECT_EQ(screen.CursorRow(), 11);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

// With the check off, neither WriteLine nor CheckBreak asks the source, so the break is still
// there to be taken later.
TEST_F(ScreenBreak, WhileTheCheckIsOffABreakWaitsForItToComeBackOn) {
  screen.SetBreakCheck(false);
  brk.pending = true;
  screen.WriteLine("held");
  screen.CheckBreak();
  EXPECT_EQ(RowTrimmed(screen, 1), "held");
  EXPECT_EQ(brk.discarded, 0);
  EXPECT_TRUE(brk.pending);

  screen.SetBreakCheck(true);
  EXPECT_THROW(screen.CheckBreak(), RunEnd);
  // "held" ended its line, which puts the mark on row 2.
  EXPECT_EQ(RowTrimmed(screen, 2), "^C");
}

TEST_F(ScreenBreak, WithoutABreakNothingHappens) {
  screen.WriteLine("one");
  screen.CheckBreak();
  EXPECT_EQ(brk.discarded, 0);
  EXPECT_EQ(RowTrimmed(screen, 1), "one");
  EXPECT_EQ(RowTrimmed(screen, 2), "");
}

}  // namespace
}  // namespace tavrimex
