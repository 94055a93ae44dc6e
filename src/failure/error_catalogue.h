#pragma once

#include <string_view>

namespace tavrimex {

struct Session;

// The failures the program detects itself. The values are internal: no
// number of theirs reaches a file, the screen or the exit code.
enum class Condition {
  kBadCommandLine,
  kSelfNotFound,
  kConfigMissing,
  kArchivingFailed,
  kFreeSpaceShort,
  kNodeOutOfRange,
  kConfigReadFailed,
  kLogNotFound,
  kNewLogCloseFailed,
  kArchiverExitCode,
};

inline constexpr std::string_view kErrorLogName = "TAVRIMEX.ERR";
// 62 asterisks.
inline constexpr std::string_view kSeparatorLine =
    "**************************************************************";
static_assert(kSeparatorLine.size() == 62);

// Appends the condition's record to the error log in the program's folder
// (the working folder while that is not yet known), shows its error screen
// and ends the run with exit code 1. Never returns.
[[noreturn]] void RaiseError(Session& session, Condition condition);

}  // namespace tavrimex
