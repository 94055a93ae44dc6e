#pragma once

// A fuzz target: a function over arbitrary bytes that throws FuzzFailure
// when an invariant breaks. Built with TAVRIMEX_FUZZ_MAIN, its file is a
// libFuzzer program; in the test build it is registered by name instead,
// and the suite replays fuzz/corpus/<name>/ (the seeds and every crash the
// fuzzer found) through it.
//
//   TAVRIMEX_FUZZ_TARGET(line_reader) {
//     Check(Parse(input) == Model(input), "parse differs from the model");
//   }

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrimex::fuzz {

struct FuzzFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline void Check(bool holds, const std::string& what) {
  if (!holds) throw FuzzFailure(what);
}

using Target = void (*)(std::string_view input);

// Every target of the test build, by name.
std::map<std::string, Target>& Targets();

struct Registration {
  Registration(const char* name, Target target) { Targets()[name] = target; }
};

// libFuzzer's entry: a broken invariant or any escaping exception is a
// crash, reported with its text.
inline int RunOne(Target target, const std::uint8_t* data, std::size_t size) {
  try {
    target(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "invariant broken: %s\n", e.what());
    std::abort();
  }
  return 0;
}

}  // namespace tavrimex::fuzz

#ifdef TAVRIMEX_FUZZ_MAIN
#define TAVRIMEX_FUZZ_TARGET(name)                                                    \
  static void name(std::string_view input);                                           \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return ::tavrimex::fuzz::RunOne(name, data, size);                                \
  }                                                                                   \
  static void name(std::string_view input)
#else
#define TAVRIMEX_FUZZ_TARGET(name)                                              \
  static void name(std::string_view input);                                     \
  static const ::tavrimex::fuzz::Registration name##_registration(#name, name); \
  static void name(std::string_view input)
#endif
