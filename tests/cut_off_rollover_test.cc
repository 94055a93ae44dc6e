// A roll-over cut off at its crash states, then what comes next on a board
// whose nodes keep their logs in one folder: the same node again that day;
// callers logged, then the same node again; callers logged on the 1st and
// the 2nd, then the run of the 2nd; another node's run first, then this
// node's. The states are made by real kills of the built program; stale and
// mismatched copies by hand. Whatever comes next, no line is lost: node 1's
// log ends as the rolled log followed by every caller logged since, the
// archive holds the month, the archiver and the count file are not dealt
// with twice, and the other node's log is its own.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>

#include "board_runs.h"
#include "callerlog/journal.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::BoardRuns;
using test::Call;
using test::Exists;
using test::Lines;
using test::ReadFile;
using test::WriteFile;

using test::kStars;

// Node 1's month: callers of February, the sign-off of a call before
// midnight, then more than two write-back steps (2 MB each) of callers of
// the day, so that a write-back can be cut off half way.
struct Logs {
  std::string original1, rolled1, original2, rolled2;
  Logs() {
    original1 = Lines({"02-27-95 (10:00) ANNA", "      Minutes Used: 12"});
    for (int i = 0; i < 40; ++i)
      original1 += Lines({"02-28-95 (21:00) caller " + std::to_string(i)});
    const std::string kept = Lines({"02-28-95 (23:59) BORIS Off Normally"});
    std::string day;
    for (int i = 0; day.size() < 5 * 1024 * 1024; ++i) {
      day += Lines(
          {"03-01-95 (00:0" + std::to_string(i % 5) + ") caller of the day " + std::to_string(i)});
    }
    original1 += kept + day;
    rolled1 = Lines({kStars}) + kept + day;
    original2 = Lines({"02-28-95 (11:00) NODE TWO CALLER", "03-01-95 (00:01) NODE TWO EARLY"});
    rolled2 =
        Lines({kStars, "02-28-95 (11:00) NODE TWO CALLER", "03-01-95 (00:01) NODE TWO EARLY"});
  }
};
const Logs& TheLogs() {
  static const Logs logs;
  return logs;
}

// Callers the board logs after the cut-off, on the 1st and on the 2nd.
const std::string kLaterOnTheFirst =
    Lines({"03-01-95 (09:30) LATE CALLER", "      Minutes Used: 7", "03-01-95 (09:37) Off"});
const std::string kOnTheSecond = Lines({"03-02-95 (08:00) NEXT DAY CALLER"});

// Where a run is killed: at the call after the one a point picks, looking
// at the calls in their order (for the board folder `board`).
using Picker = std::function<bool(const Call&)>;
struct KillPoint {
  const char* name;
  std::function<Picker(const std::string& board)> picker;
};

bool NamedWith(const Call& call, const char* name, const std::string& part) {
  return call.name == name && call.text.find(part) != std::string::npos;
}

// The folder is synced after the archive too: the copy is published by the
// sync that follows its naming.
Picker AfterTheCopysName(const std::string& board) {
  return [board, named = false](const Call& c) mutable {
    named = named || NamedWith(c, "rename", "CALLER.$$$");
    return named && NamedWith(c, "fsync", board + ">)");
  };
}

Picker Picking(const char* name, std::string part) {
  return [name, part = std::move(part)](const Call& c) { return NamedWith(c, name, part); };
}

const KillPoint kKillPoints[] = {
    {"copy published", AfterTheCopysName},
    {"log emptied",
     [](const std::string& board) { return Picking("ftruncate", board + "/CALLER1>, 0)"); }},
    {"log half written",
     [](const std::string& board) { return Picking("copy_file_range", board + "/CALLER1>"); }},
    {"log whole, copy not erased",
     [](const std::string& board) { return Picking("fsync", board + "/CALLER1>)"); }},
};

// What comes after the cut-off.
enum class Next { kSameDay, kCallersThenSameDay, kCallersOnTwoDaysThenTheSecond, kOtherNodeFirst };
const Next kNexts[] = {Next::kSameDay, Next::kCallersThenSameDay,
                       Next::kCallersOnTwoDaysThenTheSecond, Next::kOtherNodeFirst};
const char* NameOf(Next next) {
  switch (next) {
    case Next::kSameDay:
      return "the same node again that day";
    case Next::kCallersThenSameDay:
      return "callers logged, then the same node again";
    case Next::kCallersOnTwoDaysThenTheSecond:
      return "callers on the 1st and the 2nd, then the run of the 2nd";
    case Next::kOtherNodeFirst:
      return "another node first, then this one";
  }
  return "";
}

void Append(const std::string& path, const std::string& bytes) {
  WriteFile(path, (Exists(path) ? ReadFile(path) : std::string()) + bytes);
}

class CutOffRolloverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!BoardRuns().usable()) GTEST_SKIP() << "strace or libfaketime is missing";
  }

  // A fresh board: both nodes' logs as the month left them, node 1's count
  // file.
  static void Prepare(BoardRuns& b) {
    WriteFile(b.Log(1), TheLogs().original1);
    WriteFile(b.Log(2), TheLogs().original2);
    WriteFile(b.board() + "/CALLS.SAV", "42\r\n");
  }

  static std::string Board(BoardRuns& b) {
    char resolved[PATH_MAX];
    return ::realpath(b.board().c_str(), resolved);
  }

  // Runs what comes next; gives what node 1's log must end with after the
  // rolled log: the callers logged since.
  static std::string RunNext(BoardRuns& b, Next next) {
    std::string since;
    switch (next) {
      case Next::kSameDay:
        EXPECT_EQ(b.Run(1, test::kFirstLater).exit_code, 0);
        break;
      case Next::kCallersThenSameDay:
        Append(b.Log(1), kLaterOnTheFirst);
        since = kLaterOnTheFirst;
        EXPECT_EQ(b.Run(1, test::kFirstLater).exit_code, 0);
        break;
      case Next::kCallersOnTwoDaysThenTheSecond: {
        Append(b.Log(1), kLaterOnTheFirst);
        Append(b.Log(1), kOnTheSecond);
        since = kLaterOnTheFirst + kOnTheSecond;
        const test::PipedResult second = b.Run(1, test::kSecond);
        EXPECT_EQ(second.exit_code, 0) << second.output;
        EXPECT_NE(second.output.find("Next Rollover: 04-01-1995"), std::string::npos);
        break;
      }
      case Next::kOtherNodeFirst: {
        const test::PipedResult other = b.Run(2, test::kFirst);
        EXPECT_EQ(other.exit_code, 0) << other.output;
        EXPECT_EQ(ReadFile(b.Log(2)), TheLogs().rolled2);
        EXPECT_EQ(ReadFile(b.board() + "/0295C002"), TheLogs().original2);
        EXPECT_EQ(b.Run(1, test::kFirstLater).exit_code, 0);
        break;
      }
    }
    return since;
  }

  // Node 1's log is the rolled log, then at most a repeated piece of the
  // line a write-back was cut in, then `since`; nothing else is left over.
  static void ExpectRolledWith(BoardRuns& b, const std::string& since) {
    const std::string log = ReadFile(b.Log(1));
    const std::string& rolled = TheLogs().rolled1;
    ASSERT_GE(log.size(), rolled.size() + since.size());
    EXPECT_TRUE(log.compare(0, rolled.size(), rolled) == 0) << "the rolled log is not whole";
    EXPECT_TRUE(log.ends_with(since)) << "callers logged since are missing";
    const std::string piece = log.substr(rolled.size(), log.size() - rolled.size() - since.size());
    EXPECT_EQ(piece.find('\n'), std::string::npos) << "more than a piece of a line repeated";
    EXPECT_NE(rolled.find(piece), std::string::npos) << piece;
    if (since.empty()) {
      EXPECT_EQ(piece, "");
    }
    EXPECT_EQ(ReadFile(b.board() + "/0295C001"), TheLogs().original1);
    EXPECT_FALSE(Exists(b.board() + "/CALLER.$$$"));
    EXPECT_FALSE(Exists(b.board() + "/CALLER.$$~"));
    // Every roll-over done: no record left open, each log's month kept.
    const JournalState journal = ParseJournal(ReadFile(b.board() + "/TAVRIMEX.LCK"));
    EXPECT_TRUE(journal.open.empty());
    EXPECT_EQ(journal.RolledIn("CALLER1"), (YearMonth{1995, 3}));
  }
};

class KilledRolloverTest : public CutOffRolloverTest,
                           public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledRolloverTest, WhateverComesNextKeepsEveryLine) {
  const KillPoint& point = GetParam();
  for (const Next next : kNexts) {
    SCOPED_TRACE(NameOf(next));
    BoardRuns b;
    Prepare(b);
    const std::vector<Call> calls = b.ListCalls(1, test::kFirst);
    const std::string board = Board(b);
    ASSERT_TRUE(b.RunKilledAfter(1, test::kFirst, calls, point.picker(board)));
    ASSERT_EQ(b.ArchiverRuns(), 1);
    ASSERT_FALSE(Exists(b.board() + "/CALLS.SAV"));
    // The board starts counting again.
    WriteFile(b.board() + "/CALLS.SAV", "1\r\n");

    const std::string since = RunNext(b, next);
    ExpectRolledWith(b, since);
    // No second archiving of node 1's log, no second count-file deletion.
    EXPECT_EQ(b.ArchiverRuns(), next == Next::kOtherNodeFirst ? 2 : 1);
    EXPECT_TRUE(Exists(b.board() + "/CALLS.SAV"));
    // The recovery is in the error log, naming the log.
    const std::string errors = ReadFile(b.dir / "bin/TAVRIMEX.ERR");
    EXPECT_NE(errors.find("Tavrimex Recovery: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(board + "/CALLER1 written again from CALLER.$$$"), std::string::npos)
        << errors;
    if (!since.empty() && std::string(point.name) != "copy published") {
      EXPECT_NE(errors.find("lines logged since the cut-off kept"), std::string::npos) << errors;
    }

    // And a run after that changes nothing.
    const std::string log = ReadFile(b.Log(1));
    EXPECT_EQ(b.Run(1, test::kFirstLater).exit_code, 0);
    EXPECT_TRUE(ReadFile(b.Log(1)) == log);
    EXPECT_EQ(b.ArchiverRuns(), next == Next::kOtherNodeFirst ? 2 : 1);
  }
}

INSTANTIATE_TEST_SUITE_P(CrashStates, KilledRolloverTest, ::testing::ValuesIn(kKillPoints),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// A CALLER.$$$ that no record names is never written into a log, whichever
// node runs and whatever it holds: here the new log of another node's
// roll-over, cut off by a version that kept no journal.
TEST_F(CutOffRolloverTest, ABareCopyIsStaleForEveryNode) {
  const std::string bare = Lines({kStars, "02-28-95 (23:58) NODE THREE", "03-01-95 (00:02) X"});
  for (const Next next : kNexts) {
    SCOPED_TRACE(NameOf(next));
    BoardRuns b;
    Prepare(b);
    WriteFile(b.board() + "/CALLER.$$$", bare);
    if (next == Next::kCallersOnTwoDaysThenTheSecond) {
      Append(b.Log(1), kLaterOnTheFirst);
      EXPECT_EQ(b.Run(1, test::kSecond).exit_code, 0);
      // Nothing is rolled on the 2nd; the log keeps its lines.
      EXPECT_EQ(ReadFile(b.Log(1)), TheLogs().original1 + kLaterOnTheFirst);
      EXPECT_EQ(ReadFile(b.board() + "/CALLER.$$$"), bare);
      continue;
    }
    if (next == Next::kOtherNodeFirst) {
      EXPECT_EQ(b.Run(2, test::kFirst).exit_code, 0);
      EXPECT_EQ(ReadFile(b.Log(2)), TheLogs().rolled2);
    }
    if (next == Next::kCallersThenSameDay) Append(b.Log(1), kLaterOnTheFirst);
    EXPECT_EQ(b.Run(1, test::kFirst).exit_code, 0);
    const std::string later = next == Next::kCallersThenSameDay ? kLaterOnTheFirst : "";
    EXPECT_TRUE(ReadFile(b.Log(1)) == TheLogs().rolled1 + later);
    EXPECT_TRUE(ReadFile(b.board() + "/0295C001") == TheLogs().original1 + later);
    EXPECT_FALSE(Exists(b.board() + "/CALLER.$$$"));
  }
}

// A record whose CALLER.$$$ is not the copy it names: while the log was not
// yet emptied it keeps all its lines and rolls over again; once it was
// emptied the run stops with the catalogue's error, changing nothing, for
// the sysop to look at.
TEST_F(CutOffRolloverTest, ACopyThatIsNotTheRecordsIsNeverWrittenIntoTheLog) {
  for (const bool emptied : {false, true}) {
    SCOPED_TRACE(emptied ? "log emptied" : "log not yet emptied");
    BoardRuns b;
    Prepare(b);
    const std::vector<Call> calls = b.ListCalls(1, test::kFirst);
    const std::string board = Board(b);
    ASSERT_TRUE(
        b.RunKilledAfter(1, test::kFirst, calls, kKillPoints[emptied ? 1 : 0].picker(board)));
    // Changed in place, one byte.
    std::string copy = ReadFile(b.board() + "/CALLER.$$$");
    copy[copy.size() / 2] ^= 1;
    WriteFile(b.board() + "/CALLER.$$$", copy);
    const std::string log = ReadFile(b.Log(1));
    const std::string journal = ReadFile(b.board() + "/TAVRIMEX.LCK");

    const test::PipedResult next = b.Run(2, test::kFirst);
    if (!emptied) {
      EXPECT_EQ(next.exit_code, 0) << next.output;
      EXPECT_EQ(ReadFile(b.Log(2)), TheLogs().rolled2);
      EXPECT_TRUE(ReadFile(b.Log(1)) == TheLogs().original1);
      EXPECT_EQ(b.Run(1, test::kFirst).exit_code, 0);
      EXPECT_TRUE(ReadFile(b.Log(1)) == TheLogs().rolled1);
      EXPECT_FALSE(Exists(b.board() + "/CALLER.$$$"));
      continue;
    }
    EXPECT_EQ(next.exit_code, 1) << next.output;
    const std::string errors = ReadFile(b.dir / "bin/TAVRIMEX.ERR");
    EXPECT_NE(errors.find("CALLER.$$$ and TAVRIMEX.LCK were left as they were."), std::string::npos)
        << errors;
    EXPECT_TRUE(ReadFile(b.Log(1)) == log);
    EXPECT_TRUE(ReadFile(b.board() + "/CALLER.$$$") == copy);
    EXPECT_EQ(ReadFile(b.board() + "/TAVRIMEX.LCK"), journal);
    EXPECT_EQ(ReadFile(b.Log(2)), TheLogs().original2);
  }
}

}  // namespace
}  // namespace tavrimex
