/*
 * Compares the archive name built for each run date in a table with the text written out by hand,
 * tracing the date so that a failing row can be told.
 */
#include "calendar/archive_name.h"

#include <gtest/gtest.h>

namespace tavrimex {
namespace {

TEST(ArchiveNameTest, NamesTheMonthThatEnded) {
  struct Case {
    RunDate run_date;
    const char* node_digits;
    const char* archive_base;
  };
  // The year wraps by (year + 99) % 100 in January: 2000 gives 99, 2001 gives 00.
  const Case cases[] = {
      {RunDate{1995, 3, 1}, "001", "0295C001"},
      {RunDate{1995, 11, 1}, "012", "1095C012"},
      {RunDate{1996, 2, 1}, "999", "0196C999"},
      // January archives December of the year before, across the century.
      {RunDate{1996, 1, 1}, "000", "1295C000"},
      {RunDate{2000, 1, 1}, "005", "1299C005"},
      {RunDate{2004, 1, 1}, "001", "1203C001"},
      {RunDate{2010, 1, 1}, "001", "1209C001"},
      {RunDate{2001, 1, 1}, "001", "1200C001"},
      {RunDate{2026, 12, 1}, "042", "1126C042"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(DateText(c.run_date));
    EXPECT_EQ(ArchiveBaseFor(c.run_date, c.node_digits), c.archive_base);
  }
}

}  // namespace
}  // namespace tavrimex
