#include "callerlog/log_identity.h"

#include <limits>

#include "os/dos_path.h"

namespace tavrimex {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Digits to the end of `text`, at least one; -1 for anything
// else or on a value above `limit`.
std::int64_t Magnitude(std::string_view text, int base, std::int64_t limit) {
  if (text.empty()) return -1;
  std::int64_t value = 0;
  for (char c : text) {
    const int digit = base == 16 ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return -1;
    value = value * base + digit;
    if (value > limit) return -1;
  }
  return value;
}

}  // namespace

std::int32_t WholeTextToInt(std::string_view text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  std::size_t pos = text.find_first_not_of(' ');
  if (pos == std::string_view::npos) return 0;
  text.remove_prefix(pos);
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t value;
  if (!text.empty() && text.front() == '$') {
    // A 32-bit pattern: $FFFFFFFF is -1.
    const std::int64_t pattern = Magnitude(text.substr(1), 16, 0xFFFFFFFF);
    if (pattern < 0) return 0;
    value = pattern > kMax ? pattern - 0x100000000 : pattern;
  } else {
    value = Magnitude(text, 10, -kMin);
    if (value < 0) return 0;
  }
  if (negative) value = -value;
  if (value > kMax || value < kMin) return 0;
  return static_cast<std::int32_t>(value);
}

std::int32_t NodeNumberOfPath(std::string_view path) {
  std::int32_t value = 0;
  if (path.size() < 2) return value;
  // From the next-to-last character back: every character above "9" (the
  // letters, ":", "\" and the rest) may be the one that the number follows.
  // "/" lies below "9" but separates folders just as "\" does, so it counts
  // too: NODE2/3 is node 3 as NODE2\3 is.
  for (std::size_t i = path.size() - 1; i-- > 0;) {
    if (static_cast<unsigned char>(path[i]) <= '9' && path[i] != '/') continue;
    value = WholeTextToInt(path.substr(i + 1));
    if (value > 0) break;
  }
  return value;
}

LogPathParts SplitLogPath(std::string_view path) {
  LogPathParts parts;
  parts.name = std::string(path);
  if (path.size() < 2) return parts;
  for (std::size_t i = path.size() - 1; i-- > 0;) {
    if (IsPathSeparator(path[i])) {
      parts.dir = std::string(path.substr(0, i + 1));
      parts.name = std::string(path.substr(i + 1));
      break;
    }
  }
  return parts;
}

}  // namespace tavrimex
