/*
 * Runs the first-of-month check and the date display together on a test screen, then reads back
 * its text, attributes and cursor. The helper Gate joins the two as start-up does, so a result of
 * 0 means the dates were shown and kReturned that the run would go on.
 */
#include "calendar/rollover_gate.h"

#include <gtest/gtest.h>

#include "console/status_screen.h"
#include "failure/session.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::RowText;
using test::TestRun;

// The date of a text MM-DD-YYYY.
RunDate Date(const std::string& text) {
  // The fields are cut at fixed places and reordered to year, month, day, so the text needs both
  // leading zeros.
  return {std::stoi(text.substr(6, 4)), std::stoi(text.substr(0, 2)), std::stoi(text.substr(3, 2))};
}

// Gives the exit code the gate ends the run with, or kReturned, as start-up
// calls it: the dates shown on another day.
int Gate(TestRun& run, const std::string& run_date, int screen_row) {
  run.session->console.DetectDisplay();
  run.screen.MoveCursor(2, screen_row);
  run.screen.Write("Working...");
  run.session->status.PlaceAt(screen_row);
  const RunDate date = Date(run_date);
  // Returning before ShowDates leaves "Working..." on the screen, which the first test relies on.
  if (IsRolloverDay(date)) return test::kReturned;
  run.session->status.ShowDates(DatesShown::kNotRolloverDay, DateText(date),
                                DateText(NextRolloverDate(date)));
  return 0;
}

TEST(RolloverGateTest, NextRolloverDate) {
  EXPECT_EQ(DateText(NextRolloverDate(Date("02-14-1995"))), "03-01-1995");
  EXPECT_EQ(DateText(NextRolloverDate(Date("12-31-1995"))), "01-01-1996");
  EXPECT_EQ(DateText(NextRolloverDate(Date("09-30-1995"))), "10-01-1995");
  EXPECT_EQ(DateText(NextRolloverDate(Date("12-01-1999"))), "01-01-2000");
}

TEST(RolloverGateTest, OnlyTheFirstPassesAndTheScreenStaysUntouched) {
  TestRun run;
  EXPECT_EQ(Gate(run, "03-01-1995", 5), test::kReturned);
  EXPECT_EQ(RowText(run.screen, 5, 2, 11), "Working...");
  // Days 10, 11, 21 and 31 contain the digit 1, so a check on the text instead of the number would
  // let them through.
  for (const char* day : {"03-10-1995", "03-11-1995", "03-21-1995", "03-31-1995", "03-02-1995"}) {
    TestRun other;
    EXPECT_EQ(Gate(other, day, 5), 0) << day;
  }
}

TEST(RolloverGateTest, ShowsBothDatesInTheirColours) {
  TestRun run;
  ASSERT_EQ(Gate(run, "12-31-1995", 5), 0);
  EXPECT_EQ(RowText(run.screen, 5, 1, 36), "          Tavrimex Date: 12-31-1995 ");
  EXPECT_EQ(RowText(run.screen, 6, 1, 36), "          Next Rollover: 01-01-1996 ");
  // The label starts at column 11 and takes 15 characters, so the date fills columns 26 to 35;
  // label and date differ in colour on both rows.
  EXPECT_EQ(run.screen.At(11, 5).attribute, 0x0F);
  EXPECT_EQ(run.screen.At(26, 5).attribute, 0x0E);
  EXPECT_EQ(run.screen.At(11, 6).attribute, 0x0C);
  EXPECT_EQ(run.screen.At(35, 6).attribute, 0x0B);
  // "Working..." is gone: the row was cleared first.
  EXPECT_EQ(RowText(run.screen, 5, 1, 10), std::string(10, ' '));
  EXPECT_EQ(run.screen.CursorRow(), 11);
  EXPECT_EQ(run.screen.CursorColumn(), 1);
}

TEST(RolloverGateTest, MonochromeKeepsTheAttribute) {
  TestRun run(ScreenModel::kMonochromeMode);
  ASSERT_EQ(Gate(run, "02-14-1995", 3), 0);
  EXPECT_EQ(RowText(run.screen, 3, 11, 35), "Tavrimex Date: 02-14-1995");
  EXPECT_EQ(RowText(run.screen, 4, 11, 35), "Next Rollover: 03-01-1995");
  // Columns 11 to 35 cover label and date whole, 15 + 10 characters, so no part may take a colour.
  for (int c = 11; c <= 35; ++c) {
    EXPECT_EQ(run.screen.At(c, 3).attribute, 0x07);
    EXPECT_EQ(run.screen.At(c, 4).attribute, 0x07);
  }
}

TEST(RolloverGateTest, OnTheBottomRowEveryLineEndScrolls) {
  TestRun run;
  ASSERT_EQ(Gate(run, "03-15-1995", 25), 0);
  // Started on row 25, the first line ends up on row 22: the screen has scrolled by three rows.
  EXPECT_EQ(RowText(run.screen, 22, 11, 35), "Tavrimex Date: 03-15-1995");
  EXPECT_EQ(RowText(run.screen, 23, 11, 35), "Next Rollover: 04-01-1995");
  EXPECT_EQ(run.screen.CursorRow(), 25);
  EXPECT_EQ(run.screen.CursorColumn(), 1);
}

}  // namespace
}  // namespace tavrimex
