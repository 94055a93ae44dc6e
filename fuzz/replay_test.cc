// Replays each fuzz target's corpus, its seeds and every crash the fuzzer
// has found, in the ordinary suite.

#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz_target.h"
#include "test_run.h"

namespace tavrimex::fuzz {

std::map<std::string, Target>& Targets() {
  static std::map<std::string, Target> targets;
  return targets;
}

namespace {

TEST(FuzzReplayTest, EveryKeptInputHoldsItsInvariants) {
  namespace fs = std::filesystem;
  const fs::path corpus = TAVRIMEX_FUZZ_CORPUS;
  ASSERT_FALSE(Targets().empty());
  for (const auto& [name, target] : Targets()) {
    ASSERT_TRUE(fs::is_directory(corpus / name)) << "no corpus for " << name;
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus / name)) {
      ++inputs;
      try {
        target(test::ReadFile(entry.path()));
      } catch (const std::exception& e) {
        ADD_FAILURE() << entry.path() << ": " << e.what();
      }
    }
    EXPECT_GT(inputs, 0) << name;
  }
}

}  // namespace
}  // namespace tavrimex::fuzz
