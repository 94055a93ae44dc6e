#pragma once

#include <string>
#include <string_view>

namespace tavrimex {

struct Session;

// The archive's base name: the month that ended (MM), its year (YY), "C" and
// the node in three digits.
std::string ArchiveBaseFor(std::string_view run_date, std::string_view node_digits);

// ArchiveBase from RunDate and NodeDigits.
void MakeArchiveBase(Session& session);

}  // namespace tavrimex
