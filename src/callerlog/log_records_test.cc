/*
 * Checks the line tests and the seven-line event record against literal text, so a change of one
 * blank or digit in the format shows. RecordFor feeds the record tests with a fixed date, which
 * leaves node and time as their only inputs.
 */
#include "callerlog/log_records.h"

#include <gtest/gtest.h>

namespace tavrimex {
namespace {

// As wide as the 62 columns on which the event line is centred.
const std::string kStars(62, '*');

TEST(LogRecordsTest, LineTestsLookOnlyAtTheCharactersTheyName) {
  EXPECT_FALSE(IsSeparatorLine("*******"));
  EXPECT_TRUE(IsSeparatorLine("********"));
  EXPECT_TRUE(IsSeparatorLine("******** and any text"));
  EXPECT_FALSE(IsSeparatorLine(" ********"));

  // Only length and the two dashes count: "xx-yy-" passes without a digit, and slashes in a real
  // date fail.
  EXPECT_TRUE(IsDatedLine("ab-cd-ef and so on"));
  EXPECT_FALSE(IsDatedLine("02-28"));  // too short: position 6 is missing
  EXPECT_TRUE(IsDatedLine("xx-yy-"));
  EXPECT_FALSE(IsDatedLine("02/28/95"));

  EXPECT_TRUE(IsLineOfDay("03-01-95", "03-01-95"));
  EXPECT_TRUE(IsLineOfDay("03-01-95 (00:01) whatever", "03-01-95"));
  EXPECT_FALSE(IsLineOfDay("03-01-9", "03-01-95"));
  EXPECT_FALSE(IsLineOfDay("03-01-96 (00:01)", "03-01-95"));

  EXPECT_FALSE(IsSeparatorLine(""));
  EXPECT_FALSE(IsDatedLine(""));
  EXPECT_FALSE(IsLineOfDay("", "03-01-95"));
}

TEST(LogRecordsTest, SignOffIsThirtyMinutesLaterAndPassesMidnight) {
  struct Case {
    RunDate run_date;
    RunTime run_time;
    const char* key;
    const char* time;
  };
  for (const Case& c : {
           // Seconds are dropped, not rounded: 23:59:59 gives 00:29. At 23:30 the minutes reach 60
           // and the hour 24, which becomes 00:00 of the 2nd.
           Case{{1995, 3, 1}, {10, 15, 7}, "03-01-95", "10:45"},
           Case{{1995, 3, 1}, {10, 30, 0}, "03-01-95", "11:00"},
           Case{{1995, 3, 1}, {9, 45, 59}, "03-01-95", "10:15"},
           Case{{1995, 3, 1}, {12, 30, 0}, "03-01-95", "13:00"},
           Case{{1995, 3, 1}, {23, 30, 0}, "03-02-95", "00:00"},
           Case{{1995, 3, 1}, {23, 59, 59}, "03-02-95", "00:29"},
           Case{{2005, 11, 1}, {0, 5, 12}, "11-01-05", "00:35"},
       }) {
    const SignOff off = SignOffStamp(c.run_date, c.run_time);
    EXPECT_EQ(off.date_key, c.key) << TimeText(c.run_time);
    EXPECT_EQ(off.time, c.time) << TimeText(c.run_time);
  }
}

// The record of a run on 1 March 1995 at `run_time` (HH:MM:SS).
EventRecord RecordFor(int node, const std::string& run_time) {
  // Cuts at fixed positions, so each part needs two digits: "10:15:07" gives 10, 15 and 7.
  const RunTime time{std::stoi(run_time.substr(0, 2)), std::stoi(run_time.substr(3, 2)),
                     std::stoi(run_time.substr(6, 2))};
  return FormatEventRecord({1995, 3, 1}, time, node);
}

TEST(LogRecordsTest, EventRecordOfNodeOne) {
  const EventRecord record = RecordFor(1, "10:15:07");
  const EventRecord expected = {
      kStars,
      "       Schedualed Event ran at 03-01-95 10:15:07 Node 1",
      kStars,
      "03-01-95 (10:15) (1)  SYSOP (Local)",
      "      Minutes Used: 30",
      "03-01-95 (10:45) (1)  SYSOP Off Normally",
      kStars,
  };
  EXPECT_EQ(record, expected);
}

// The lead is 31, half the 62 columns, less half the text's length rounded down. Node 0 makes 41
// characters: 31 - 20 = 11 blanks, 52 in all. Nodes 7 and 12 make 48 and 49, which both halve to
// 24, so both get 7 blanks.
TEST(LogRecordsTest, EventLineIsCentredForEveryNodeWidth) {
  struct Case {
    int node;
    std::size_t lead;
    std::size_t length;
  };
  for (const Case& c : {Case{0, 11, 52}, Case{7, 7, 55}, Case{12, 7, 56}, Case{123, 6, 56}}) {
    const EventRecord record = RecordFor(c.node, "10:15:07");
    const std::string& line = record[1];
    EXPECT_EQ(line.find_first_not_of(' '), c.lead) << c.node;
    EXPECT_EQ(line.size(), c.length) << c.node;
  }
}

TEST(LogRecordsTest, NodeZeroHasNoNodeAnywhere) {
  // 23:45 plus 30 minutes passes midnight, so the sign-off line must carry the next day's date.
  const EventRecord record = RecordFor(0, "23:45:00");
  EXPECT_EQ(record[1], "           Schedualed Event ran at 03-01-95 23:45:00");
  // Two blanks stay before SYSOP without a node: one follows the time's bracket, the other belongs
  // to the SYSOP text.
  EXPECT_EQ(record[3], "03-01-95 (23:45)  SYSOP (Local)");
  EXPECT_EQ(record[5], "03-02-95 (00:15)  SYSOP Off Normally");
  for (const std::string& line : record) EXPECT_EQ(line.find("Node"), std::string::npos);
}

TEST(LogRecordsTest, NodeOneHundredTwentyThree) {
  const EventRecord record = RecordFor(123, "10:15:07");
  EXPECT_EQ(record[3], "03-01-95 (10:15) (123)  SYSOP (Local)");
  EXPECT_EQ(record[5], "03-01-95 (10:45) (123)  SYSOP Off Normally");
}

}  // namespace
}  // namespace tavrimex
