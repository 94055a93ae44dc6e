#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrimex {

// Whole-text integer conversion: leading blanks, an optional sign, then
// decimal digits to the end, or "$" and hexadecimal digits taken as a 32-bit
// pattern. Anything else, an empty text or an overflow gives 0.
std::int32_t WholeTextToInt(std::string_view text);

// The number that ends the path, scanned from its next-to-last character
// back to the rightmost character above "9" after which a positive number
// stands; 0 when there is none.
std::int32_t NodeNumberOfPath(std::string_view path);

struct LogPathParts {
  std::string dir;   // up to and including the last separator; may be empty
  std::string name;  // the rest
};
// Splits at the last "\" or "/" before the last character.
LogPathParts SplitLogPath(std::string_view path);

}  // namespace tavrimex
