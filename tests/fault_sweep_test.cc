// The short form of scripts/fault_sweep.sh: every other read, write, sync,
// rename and erasure of a trim and of a fresh log made to fail with ENOSPC
// and with EIO; the failed run must end with its error and its record, and
// the next run of the day with exactly the rolled log.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tavrimex {
namespace {

std::string RepositoryRoot() {
  std::string here = __FILE__;
  here.erase(here.find_last_of('/'));  // tests/
  here.erase(here.find_last_of('/'));
  return here;
}

TEST(FaultSweepTest, EveryFailedCallOfARollOverIsReportedAndMadeGoodByTheNextRun) {
  const std::string command = "'" + RepositoryRoot() + "/scripts/fault_sweep.sh' --binary '" +
                              TAVRIMEX_BINARY + "' --step 2 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find(", 0 failures"), std::string::npos) << output;
  std::printf("%s", output.c_str());
}

}  // namespace
}  // namespace tavrimex
