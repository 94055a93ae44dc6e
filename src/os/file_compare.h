#pragma once

#include <string>

namespace tavrimex {

struct PrefixTest {
  int error = 0;  // a DOS number when a file could not be read
  bool prefix = false;
};

// Whether the bytes of `prefix_path` are the first bytes of `whole_path`, or
// all of them, compared piece by piece. `prefix_path` is not read through a
// link.
PrefixTest IsPrefixOfFile(const std::string& prefix_path, const std::string& whole_path);

}  // namespace tavrimex
