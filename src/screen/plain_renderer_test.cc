/*
 * Drives a real Screen and PlainRenderer together and compares the text that Report returns.
 * Writes fill the model's cells, scrolls hand rows to the renderer, and Report joins both.
 */
#include "screen/plain_renderer.h"

#include <gtest/gtest.h>

namespace tavrimex {
namespace {

class Plain : public ::testing::Test {
 protected:
  explicit Plain(int rows = 5) : screen(rows, ScreenModel::kMonochromeMode) {
    screen.SetRenderer(&renderer);
  }
  PlainRenderer renderer{Charset::kUtf8};
  Screen screen;
};

// Cell 1 of row 2 was never written but stands before text, so it comes out as a space; row 3
// becomes the empty line in between.
TEST_F(Plain, ReportsTheWrittenRowsOnceWithoutTrailingBlanks) {
  screen.MoveCursor(2, 2);
  screen.SetTextColor(12);  // colours never show in the report
  screen.WriteRaw("Working...   ");
  screen.MoveCursor(2, 4);
  screen.WriteRaw("Done \x03");
  screen.Flush();  // draws nothing yet
  EXPECT_EQ(renderer.Report(screen), " Working...\n\n Done \xE2\x99\xA5\n");
}

TEST_F(Plain, RowsThatScrolledOffComeFirstInOrder) {
  for (int i = 1; i <= 12; ++i) screen.WriteRaw("line " + std::to_string(i) + "\r\n");
  std::string expected;
  for (int i = 1; i <= 12; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(renderer.Report(screen), expected);
}

// ClearScreen marks every cell written, so rows are left out for holding only blanks.
TEST_F(Plain, ClearedRowsAtEitherEndAreLeftOut) {
  screen.ClearScreen();
  screen.MoveCursor(5, 3);
  screen.WriteRaw("error");
  EXPECT_EQ(renderer.Report(screen), "    error\n");
}

TEST_F(Plain, NothingWrittenNothingReported) { EXPECT_EQ(renderer.Report(screen), ""); }

TEST(PlainAscii, GlyphsAreApproximated) {
  Screen screen(5, ScreenModel::kMonochromeMode);
  PlainRenderer renderer(Charset::kAscii);
  screen.SetRenderer(&renderer);
  screen.WriteRaw("\xDA\xC4\xBF \x03 Version");
  EXPECT_EQ(renderer.Report(screen), "+-+ * Version\n");
}

}  // namespace
}  // namespace tavrimex
