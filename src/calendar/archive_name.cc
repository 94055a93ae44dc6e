// Placeholder until this piece is written.
#include "calendar/archive_name.h"
#include "failure/session.h"
namespace tavrimex {
std::string ArchiveBaseFor(std::string_view, std::string_view) { return {}; }
void MakeArchiveBase(Session&) {}
}  // namespace tavrimex
