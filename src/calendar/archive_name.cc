#include "calendar/archive_name.h"

namespace tavrimex {

std::string ArchiveBaseFor(const RunDate& run_date, std::string_view node_digits) {
  // A January run archives December of the year before; the century turns
  // from 00 back to 99.
  const bool january = run_date.month == 1;
  const int month = january ? 12 : run_date.month - 1;
  const int year = (january ? run_date.year + 99 : run_date.year) % 100;
  return TwoDigits(month) + TwoDigits(year) + "C" + std::string(node_digits);
}

}  // namespace tavrimex
