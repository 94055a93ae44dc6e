// Placeholder until this piece is written.
#include "platform/posix_host.h"
namespace tavrimex {
DateTime PosixHost::Now() { return {}; }
std::string PosixHost::GetEnv(const std::string&) { return {}; }
std::string PosixHost::CurrentDir() { return "/"; }
// Negative is below every file size, even 0, so a check of free space against a size comes out
// short.
std::int64_t PosixHost::FreeSpace(const std::string&) { return -1; }
ProgramResult PosixHost::RunProgram(const std::string&, const std::vector<std::string>&) { return {0, 2}; }
}  // namespace tavrimex
