#pragma once

#include <string>
#include <string_view>

#include "calendar/stamps.h"

namespace tavrimex {

// The archive's base name: the month that ended (MM), its year (YY), "C" and
// the node in three digits.
std::string ArchiveBaseFor(const RunDate& run_date, std::string_view node_digits);

}  // namespace tavrimex
