// Placeholder until this piece is written.
#include "platform/dos_path.h"
namespace tavrimex {
bool HasDriveLetter(std::string_view) { return false; }
std::string ToHostPath(std::string_view p, std::string_view) { return std::string(p); }
std::string FullPath(std::string_view p, std::string_view) { return std::string(p); }
std::string UpperCase(std::string_view t) { return std::string(t); }
}  // namespace tavrimex
