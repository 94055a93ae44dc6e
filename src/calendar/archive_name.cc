#include "calendar/archive_name.h"

#include "calendar/stamps.h"
#include "failure/session.h"

namespace tavrimex {

std::string ArchiveBaseFor(std::string_view run_date, std::string_view node_digits) {
  std::string year = std::string(run_date.substr(8, 2));
  int month = std::stoi(std::string(run_date.substr(0, 2))) - 1;
  if (month < 1) {
    // A January run archives December of the year before; the century
    // turns from 00 back to 99.
    month = 12;
    const int previous = std::stoi(year) - 1;
    year = previous < 0 ? "99" : TwoDigits(previous);
  }
  return TwoDigits(month) + year + "C" + std::string(node_digits);
}

void MakeArchiveBase(Session& session) {
  session.state.archive_base = ArchiveBaseFor(session.state.run_date, session.state.node_digits);
}

}  // namespace tavrimex
