#include "callerlog/recovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::Lines;
using test::ReadFile;
using test::TestRun;
using test::WriteFile;

using test::kStars;

// The month that ended, with the sign-off of a call before midnight right
// before the first line of the day; and what the roll-over makes of it.
const std::string kOriginal =
    Lines({"02-27-95 (10:00) ANNA", "      Minutes Used: 12", "02-28-95 (23:59) BORIS Off Normally",
           "03-01-95 (00:02) CARLA", "03-01-95 (00:04) CARLA Off Normally"});
const std::string kTrimmed =
    Lines({kStars, "02-28-95 (23:59) BORIS Off Normally", "03-01-95 (00:02) CARLA",
           "03-01-95 (00:04) CARLA Off Normally"});
// Without a line of the day: the fresh log of node 1 at 00:05:12.
const std::string kNoDay = Lines({"02-27-95 (10:00) ANNA", "02-28-95 (11:00) BORIS"});
const std::string kFresh = test::FreshLogOfNode1();

// What a run cut off at some moment of a roll-over leaves in the log's
// folder: the log, CALLER.$$$ and the temporary copy (absent when empty
// optionals), and whether the archive had been made.
struct CrashState {
  const char* what;
  std::string log;
  std::optional<std::string> copy;
  std::optional<std::string> temp;
  std::string original;  // the log as the roll-over found it
  bool archived;         // the archiver had run
  std::string rolled;    // the log the next run must end with
  int archiver_runs;     // by the next run
};

// Every state the next run on the same day must bring to the rolled log,
// with the archive holding the original log byte for byte, no copy left, and
// the archiver not run again once the log was changed.
TEST(RecoveryTest, TheNextRunOfTheDayEndsWithTheRolledLog) {
  const std::string cut = kTrimmed.substr(0, kTrimmed.size() / 2 + 3);
  const std::string eve = Lines({"03-01-95 (00:20) EVE"});
  const CrashState states[] = {
      {"emptied log, whole copy", "", kTrimmed, {}, kOriginal, true, kTrimmed, 0},
      {"log cut mid-line", cut, kTrimmed, {}, kOriginal, true, kTrimmed, 0},
      {"log cut just before a line end",
       kTrimmed.substr(0, kTrimmed.size() - 2),
       kTrimmed,
       {},
       kOriginal,
       true,
       kTrimmed,
       0},
      {"log written back, copy not yet erased",
       kTrimmed,
       kTrimmed,
       {},
       kOriginal,
       true,
       kTrimmed,
       0},
      {"callers added since", kTrimmed + eve, kTrimmed, {}, kOriginal, true, kTrimmed + eve, 0},
      {"old and new blocks mixed",
       kTrimmed.substr(0, 30) + kOriginal.substr(30),
       kTrimmed,
       {},
       kOriginal,
       true,
       kTrimmed,
       0},
      {"log untouched, copy whole", kOriginal, kTrimmed, {}, kOriginal, true, kTrimmed, 0},
      {"temporary and whole copy", "", kTrimmed, kTrimmed.substr(0, 10), kOriginal, true, kTrimmed,
       0},
      {"copy of another month",
       kOriginal,
       Lines({kStars, "02-01-95 (00:01) OLD"}),
       {},
       kOriginal,
       false,
       kTrimmed,
       1},
      {"partial temporary copy, archived",
       kOriginal,
       {},
       kTrimmed.substr(0, 70),
       kOriginal,
       true,
       kTrimmed,
       1},
      {"temporary copy whole, not yet named",
       kOriginal,
       {},
       kTrimmed,
       kOriginal,
       true,
       kTrimmed,
       1},
      {"completed trim", kTrimmed, {}, {}, kOriginal, true, kTrimmed, 0},
      {"fresh log emptied", "", kFresh, {}, kNoDay, true, kFresh, 0},
      {"fresh log cut", kFresh.substr(0, 100), kFresh, {}, kNoDay, true, kFresh, 0},
      {"fresh log complete", kFresh, {}, {}, kNoDay, true, kFresh, 0},
      {"fresh log's copy not yet named", kNoDay, {}, kFresh.substr(0, 20), kNoDay, true, kFresh, 1},
      {"nothing begun", kOriginal, {}, {}, kOriginal, false, kTrimmed, 1},
  };
  for (const CrashState& state : states) {
    SCOPED_TRACE(state.what);
    TestRun run;
    const std::string runs = run.dir / "RUNS";
    // Called with the archive's path, then the log's.
    test::WriteScript(run.dir / "arch", "cp \"$2\" \"$1\" && echo ran >> '" + runs + "'");
    run.InstallProgram(run.dir / "arch" + "\r\n\r\n");
    WriteFile(run.dir / "CALLER1", state.log);
    if (state.copy) WriteFile(run.dir / "CALLER.$$$", *state.copy);
    if (state.temp) WriteFile(run.dir / "CALLER.$$~", *state.temp);
    if (state.archived) WriteFile(run.dir / "0295C001", state.original);
    WriteFile(run.dir / "CALLS.SAV", "new count\r\n");

    EXPECT_EQ(run.Run({"CALLER1", "CALLS.SAV"}), 0);
    EXPECT_EQ(ReadFile(run.dir / "CALLER1"), state.rolled);
    EXPECT_EQ(ReadFile(run.dir / "0295C001"), state.original);
    EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
    EXPECT_FALSE(Exists(run.dir / "CALLER.$$~"));
    const int archiver_runs = Exists(runs) ? static_cast<int>(ReadFile(runs).size() / 4) : 0;
    EXPECT_EQ(archiver_runs, state.archiver_runs);
    // A run that finds the roll-over done leaves the board's new count file.
    EXPECT_EQ(Exists(run.dir / "CALLS.SAV"), state.archiver_runs == 0);

    // And a run after it changes nothing.
    TestRun again;
    again.host.cwd = run.dir.path();
    again.host.env = run.host.env;
    EXPECT_EQ(again.Run({"CALLER1"}), 0);
    EXPECT_EQ(ReadFile(run.dir / "CALLER1"), state.rolled);
    EXPECT_EQ(Exists(runs) ? static_cast<int>(ReadFile(runs).size() / 4) : 0, archiver_runs);
  }
}

}  // namespace
}  // namespace tavrimex
