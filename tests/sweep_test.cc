// The short forms of the sweeps in scripts/, run on the built program:
// - crash_sweep.sh kills it at a spread of system calls of a trim and of a
//   fresh log, each followed by the next run of the day, which must end with
//   exactly the rolled log; and at a spread of the calls from the fork of
//   the archiver to the publication of the copy (the run alone, the run
//   with the archiver's tree, and inside the archiver), each followed by six
//   ways the board goes on and the next month's roll-over, which must leave
//   every line logged in its month's archive and in the log, once;
// - fault_sweep.sh makes every other read, write, sync, rename and erasure
//   of those roll-overs fail with ENOSPC and with EIO; the failed run must
//   end with its error and its record, and the next run of the day with
//   exactly the rolled log; and once more for a trim whose write-back the
//   kernel refuses to copy, so that it goes by read and write.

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

// Runs scripts/`script` over every `step`th point; it reports its figures.
void RunSweep(const std::string& script, int step, const std::string& more = "") {
  const std::string command = "'" + RepositoryRoot() + "/scripts/" + script + "' --binary '" +
                              TAVRIMEX_BINARY + "' --step " + std::to_string(step) + more + " 2>&1";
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

TEST(CrashSweepTest, EveryKilledRollOverIsMadeWholeByTheNextRun) { RunSweep("crash_sweep.sh", 23); }

TEST(CrashSweepTest, ARollOverKilledAroundItsArchiverIsFinishedByAnyLaterRun) {
  RunSweep("crash_sweep.sh", 29, " --case archiver");
}

TEST(FaultSweepTest, EveryFailedCallOfARollOverIsReportedAndMadeGoodByTheNextRun) {
  RunSweep("fault_sweep.sh", 2);
}

TEST(FaultSweepTest, AWriteBackByReadAndWriteIsReportedAndMadeGoodToo) {
  RunSweep("fault_sweep.sh", 1, " --case trim --kernel-copy no");
}

}  // namespace
}  // namespace tavrimex
