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
    s.status.AddToCount(1);
    ASSERT_EQ(RowTrimmed(s.screen, 7), " " + std::to_string(n));
  }
  EXPECT_EQ(s.screen.At(2, 7).attribute, 0x0E);
  s.status.RestartCount();
  EXPECT_EQ(RowTrimmed(s.screen, 7), "");
  s.status.AddToCount(1);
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

// The wait for the folder's lock stands on the second line until it ends;
// a finished recovery on the row above the banner, drawn before it or
// after, also when the block starts on the last row and the screen must
// scroll to make room.
TEST(StatusScreenTest, TheWaitAndTheRecoveryHaveRowsOfTheirOwn) {
  StatusAt s(3);
  s.status.WaitingForLock("/bbs/TAVRIMEX.LCK", {});
  EXPECT_EQ(RowTrimmed(s.screen, 5), " Waiting for another run: /bbs/TAVRIMEX.LCK");
  s.status.WaitingForLock("/bbs/TAVRIMEX.LCK", {4321, 4400, "CALLER1", "archiving", "00:05:12"});
  EXPECT_EQ(RowTrimmed(s.screen, 5),
            " Waiting for run 4321, archiver 4400, CALLER1 archiving since 00:05:12: /bbs/TA");
  // A path too long for the row cuts the path, never the numbers.
  s.status.WaitingForLock("/" + std::string(70, 'p') + "/TAVRIMEX.LCK",
                          {4321, 4400, "CALLER1", "archiving", "00:05:12"});
  EXPECT_TRUE(
      RowTrimmed(s.screen, 5)
          .starts_with(
              " Waiting for run 4321, archiver 4400, CALLER1 archiving since 00:05:12: /ppp"));
  s.status.EndWaitingForLock();
  EXPECT_EQ(RowTrimmed(s.screen, 5), "");
  s.status.ShowRecovery("Finished the cut-off roll-over of ", "/bbs/CALLER1");
  EXPECT_EQ(RowTrimmed(s.screen, 6), " Finished the cut-off roll-over of /bbs/CALLER1");
  EXPECT_EQ(s.screen.At(2, 6).attribute, 0x0F);
  EXPECT_EQ(s.screen.At(36, 6).attribute, 0x0E);
  EXPECT_EQ(RowTrimmed(s.screen, 3), " Working...");
  // The banner, drawn after them, stands below the recovery row.
  s.status.ShowBanner();
  EXPECT_EQ(s.status.row(), 3);
  EXPECT_EQ(RowTrimmed(s.screen, 6), " Finished the cut-off roll-over of /bbs/CALLER1");
  EXPECT_EQ(s.screen.At(1, 7).glyph, 0xDA);

  StatusAt bottom(25);
  bottom.status.ShowRecovery("Finished: ", std::string(100, 'p'));
  EXPECT_EQ(bottom.status.row(), 22);
  EXPECT_EQ(RowTrimmed(bottom.screen, 22), " Working...");
  // Cut before the last column, whose writing would scroll the screen.
  EXPECT_EQ(RowTrimmed(bottom.screen, 25), " Finished: " + std::string(68, 'p'));
  bottom.status.ShowBanner();
  EXPECT_EQ(bottom.status.row(), 17);
  EXPECT_EQ(RowTrimmed(bottom.screen, 20), " Finished: " + std::string(68, 'p'));
  EXPECT_EQ(bottom.screen.At(1, 21).glyph, 0xDA);
}

}  // namespace
}  // namespace tavrimex
