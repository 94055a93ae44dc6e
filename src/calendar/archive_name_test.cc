#include "calendar/archive_name.h"

#include <gtest/gtest.h>

namespace tavrimex {
namespace {

TEST(ArchiveNameTest, NamesTheMonthThatEnded) {
  struct Case {
    const char* run_date;
    const char* node_digits;
    const char* archive_base;
  };
  const Case cases[] = {
      {"03-01-1995", "001", "0295C001"},
      {"11-01-1995", "012", "1095C012"},
      {"02-01-1996", "999", "0196C999"},
      // January archives December of the year before, across the century.
      {"01-01-1996", "000", "1295C000"},
      {"01-01-2000", "005", "1299C005"},
      {"01-01-2004", "001", "1203C001"},
      {"01-01-2010", "001", "1209C001"},
      {"01-01-2001", "001", "1200C001"},
      {"12-01-2026", "042", "1126C042"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run_date);
    EXPECT_EQ(ArchiveBaseFor(c.run_date, c.node_digits), c.archive_base);
  }
}

}  // namespace
}  // namespace tavrimex
