/*
 * Checks that clock readings become zero-padded, fixed-width texts and that a run's stamp is put
 * together from two separate readings, the date's first. A table of readings goes straight through
 * the conversion functions, while TakeStamp gets a host whose queued readings lie on both sides of
 * midnight.
 */
#include "calendar/stamps.h"

#include <gtest/gtest.h>

#include <deque>

#include "test_run.h"

namespace tavrimex {
namespace {

struct StampCase {
  DateTime now;
  const char* run_date;
  const char* run_time;
  const char* log_date;
};

TEST(StampsTest, FormsTheFixedWidthTexts) {
  const StampCase cases[] = {
      {{1995, 3, 1, 9, 5, 7, 42}, "03-01-1995", "09:05:07", "03-01-95"},
      {{1995, 3, 1, 0, 0, 0, 0}, "03-01-1995", "00:00:00", "03-01-95"},
      {{1995, 12, 31, 23, 59, 59, 99}, "12-31-1995", "23:59:59", "12-31-95"},
      {{2005, 10, 10, 10, 10, 10, 0}, "10-10-2005", "10:10:10", "10-10-05"},
      {{2026, 1, 9, 1, 2, 3, 0}, "01-09-2026", "01:02:03", "01-09-26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run_date);
    EXPECT_EQ(DateText(DateOf(c.now)), c.run_date);
    EXPECT_EQ(TimeText(TimeOf(c.now)), c.run_time);
    EXPECT_EQ(LogDate(DateOf(c.now)), c.log_date);
  }
}

// A clock that gives one reading after another.
class SteppingHost : public test::FakeHost {
 public:
  std::deque<DateTime> readings;
  DateTime Now() override {
    // front() needs a queued reading, so a test queues one for each call of Now it expects.
    DateTime next = readings.front();
    readings.pop_front();
    return next;
  }
};

TEST(StampsTest, DateIsTakenBeforeTimeAndNeverCorrected) {
  SteppingHost host;
  host.readings = {{1995, 2, 28, 23, 59, 59, 99}, {1995, 3, 1, 0, 0, 0, 0}};
  Platform platform(host);
  const RunStamp stamp = TakeStamp(platform);
  // The date is the first reading's and the time the second's; a single shared reading would give
  // 23:59:59 and leave the queue with one entry.
  EXPECT_EQ(DateText(stamp.date), "02-28-1995");
  EXPECT_EQ(TimeText(stamp.time), "00:00:00");
  EXPECT_TRUE(host.readings.empty());
}

}  // namespace
}  // namespace tavrimex
