// The whole-text integer conversion, the node number of a path and the
// path split, over arbitrary texts.
//
// Input: the text (a path, or a number).

#include <charconv>
#include <cstdint>
#include <limits>

#include "callerlog/log_identity.h"
#include "fuzz_target.h"

namespace tavrimex::fuzz {
namespace {

bool AllDigits(std::string_view text, int base) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool decimal = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!decimal && !(base == 16 && hex)) return false;
  }
  return true;
}

// Digits as one number, or -1 when it is above `limit`.
std::int64_t Value(std::string_view digits, int base, std::int64_t limit) {
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.size() > 16) return -1;
  std::uint64_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  return value > static_cast<std::uint64_t>(limit) ? -1 : static_cast<std::int64_t>(value);
}

// Blanks, a sign, then decimal digits or "$" and a 32-bit hexadecimal
// pattern, to the end of the text; 0 for anything else or an overflow.
std::int32_t ModelInt(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  const bool negative = text.front() == '-';
  if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
  std::int64_t value;
  if (!text.empty() && text.front() == '$') {
    if (!AllDigits(text.substr(1), 16)) return 0;
    const std::int64_t pattern = Value(text.substr(1), 16, 0xFFFFFFFF);
    if (pattern < 0) return 0;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
  } else {
    if (!AllDigits(text, 10)) return 0;
    value = Value(text, 10, std::int64_t{1} << 31);
    if (value < 0) return 0;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

bool Separator(char c) { return c == '\\' || c == '/'; }

// The number after the rightmost character above "9" (or a "/") after which
// a positive number stands, looked for from the next-to-last character
// back. Without one, what stands after the first such character: 0, or a
// negative number that the run then refuses as out of range ("X-5").
std::int32_t ModelNode(std::string_view path) {
  std::int32_t value = 0;
  for (std::size_t i = path.size() < 2 ? 0 : path.size() - 1; i-- > 0;) {
    if (static_cast<unsigned char>(path[i]) <= '9' && path[i] != '/') continue;
    value = ModelInt(path.substr(i + 1));
    if (value > 0) break;
  }
  return value;
}

}  // namespace

TAVRIMEX_FUZZ_TARGET(log_identity) {
  Check(WholeTextToInt(input) == ModelInt(input), "WholeTextToInt");
  Check(NodeNumberOfPath(input) == ModelNode(input), "NodeNumberOfPath");

  const LogPathParts parts = SplitLogPath(input);
  Check(parts.dir + parts.name == input, "the parts do not give the path back");
  Check(parts.dir.empty() || Separator(parts.dir.back()), "the folder ends in no separator");
  // Split at the last separator before the last character.
  const std::string_view head = std::string_view(parts.name).substr(0, parts.name.size() - 1);
  for (char c : head) Check(!Separator(c), "a separator stays in the name");
}

}  // namespace tavrimex::fuzz
