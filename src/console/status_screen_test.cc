#include "console/status_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "test_run.h"

namespace tavrimex {
namespace {

using test::RowTrimmed;

struct StatusAt {
  explicit StatusAt(int row) : console(screen), status(screen, console) {
    screen.PlaceCursor(1, row);
    status.Started();
  }
  Screen screen{25, ScreenModel::kColorMode};
  Console console{screen};
  StatusScreen status{screen, console};
};

// The counter writes only the digits that change, and the row holds what
// writing the whole number would leave, across every carry.
TEST(StatusScreenTest, TheCounterShowsTheWholeNumberAfterEveryCarry) {
  StatusAt s(5);
  s.status.StartCount();
  for (int n = 1; n <= 1000; ++n) {
    s.status.CountLine();
    ASSERT_EQ(RowTrimmed(s.screen, 7), " " + std::to_string(n));
  }
  EXPECT_EQ(s.screen.At(2, 7).attribute, 0x0E);
  s.status.RestartCount();
  EXPECT_EQ(RowTrimmed(s.screen, 7), "");
  s.status.CountLine();
  EXPECT_EQ(RowTrimmed(s.screen, 7), " 1");
}

TEST(StatusScreenTest, EveryPhaseWritesOnTheBlocksRows) {
  StatusAt s(3);
  EXPECT_EQ(RowTrimmed(s.screen, 3), " Working...");
  // The command is written over "Working...", whose tail a short one leaves.
  s.status.Archiving("7z", "LOGS/CALLER1");
  EXPECT_EQ(RowTrimmed(s.screen, 3), " Using: 7z.");
  EXPECT_EQ(RowTrimmed(s.screen, 5), " On: LOGS/CALLER1. Please wait!");
  s.status.Updating("CALLER1");
  EXPECT_EQ(RowTrimmed(s.screen, 3), " Updating: CALLER1");
  EXPECT_EQ(s.screen.At(12, 3).attribute, 0x0B);
  s.status.StartCount();
  EXPECT_EQ(RowTrimmed(s.screen, 5), "");
  s.status.ShowSummary("Tavrimex updated CALLER1 file");
  EXPECT_EQ(RowTrimmed(s.screen, 3), " Normal Program Termination!");
  EXPECT_EQ(RowTrimmed(s.screen, 5), " Tavrimex updated CALLER1 file");
  EXPECT_EQ(s.status.row(), 9);
}

}  // namespace
}  // namespace tavrimex
