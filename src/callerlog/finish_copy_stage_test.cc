#include "callerlog/finish_copy_stage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "callerlog/copy_stage.h"
#include "callerlog/journal.h"
#include "callerlog/log_folder.h"
#include "os/crc32c.h"
#include "os/folder_lock.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::Lines;
using test::ReadFile;
using test::TestRun;
using test::WriteFile;

using test::kStars;
using Outcome = Recovery::Outcome;

// The month that ended, and the new log that its roll-over makes: long
// enough that the two are compared past the first piece read.
struct Month {
  std::string original, rolled;
  Month() {
    original = Lines({"02-27-95 (10:00) ANNA", "02-28-95 (23:59) BORIS Off Normally"});
    rolled = Lines({kStars, "02-28-95 (23:59) BORIS Off Normally"});
    for (int i = 0; rolled.size() < 3 * 1024 * 1024; ++i) {
      const std::string line = Lines({"03-01-95 (00:0" + std::to_string(i % 5) + ") caller"});
      original += line;
      rolled += line;
    }
  }
};
const Month& TheMonth() {
  static const Month month;
  return month;
}

// Callers the board logged after the cut-off: their first characters are
// those of every line of the day.
const std::string kSince = Lines({"03-01-95 (09:30) LATE CALLER", "      Minutes Used: 7"});

class FinishCopyStageTest : public ::testing::Test {
 protected:
  FinishCopyStageTest() {
    EXPECT_EQ(lock.Acquire(run.dir / "TAVRIMEX.LCK", std::chrono::seconds(1), nullptr), 0);
  }

  // The rewrite of CALLER1, holding `original`, cut off once its copy of
  // `rolled` was published; with `emptying`, once it recorded that the log
  // is being emptied.
  void CutOff(const std::string& original, const std::string& rolled, bool emptying) {
    lock.Release();
    test::CutOffRewrite(run.platform, run.dir.path(), "CALLER1", original, rolled, emptying);
    EXPECT_EQ(lock.Acquire(run.dir / "TAVRIMEX.LCK", std::chrono::seconds(1), nullptr), 0);
  }
  JournalState Journal() const { return ParseJournal(ReadFile(run.dir / "TAVRIMEX.LCK")); }
  bool CopyStageOpen() const { return Journal().OpenCopyStage() != nullptr; }
  Recovery Finish() {
    tavrimex::Journal journal(lock, run.platform);
    journal.Load();
    return FinishCopyStage(run.dir.path(), journal, run.screen);
  }

  TestRun run;
  FolderLock lock;
};

// Every state a cut-off leaves, and what the board logged since: the new
// log is the copy followed by every byte the board logged, at most with a
// piece of the line a write-back was cut in repeated before them.
TEST_F(FinishCopyStageTest, FinishingKeepsEveryLineTheBoardLoggedSince) {
  const std::string& original = TheMonth().original;
  const std::string& rolled = TheMonth().rolled;
  // Cut at a line end past the first piece read, and inside that line.
  const std::size_t line_end = rolled.find("\r\n", 1536 * 1024) + 2;
  const std::size_t mid_line = line_end + 13;  // "03-01-95 (00:" read, the rest not
  const std::string cut_line_rest = rolled.substr(mid_line, 4);
  struct Case {
    const char* what;
    bool emptying;
    std::string log;       // as the next run finds it
    std::string expected;  // as the next run leaves it
  };
  const Case cases[] = {
      {"log not yet emptied", false, original, rolled},
      {"log not yet emptied, callers since", false, original + kSince, rolled + kSince},
      {"log not yet emptied, emptying recorded", true, original + kSince, rolled + kSince},
      {"log emptied", true, "", rolled},
      {"log emptied, callers since", true, kSince, rolled + kSince},
      {"cut at a line end", true, rolled.substr(0, line_end), rolled},
      {"cut at a line end, callers since that begin as the copy's next line", true,
       rolled.substr(0, line_end) + kSince, rolled + kSince},
      {"cut inside a line", true, rolled.substr(0, mid_line), rolled},
      {"cut inside a line, callers since that begin as the rest of that line", true,
       rolled.substr(0, mid_line) + cut_line_rest + "LOST?\r\n",
       rolled + rolled.substr(line_end, mid_line - line_end) + cut_line_rest + "LOST?\r\n"},
      {"written back whole", true, rolled, rolled},
      {"written back whole, callers since", true, rolled + kSince, rolled + kSince},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutOff(original, rolled, c.emptying);
    WriteFile(run.dir / "CALLER1", c.log);
    const Recovery done = Finish();
    EXPECT_EQ(done.outcome, Outcome::kFinished);
    EXPECT_EQ(done.log, run.dir / "CALLER1");
    const std::string log = ReadFile(run.dir / "CALLER1");
    EXPECT_TRUE(log == c.expected) << log.size() << " bytes, not " << c.expected.size()
                                   << "; ends with " << log.substr(log.size() - 60);
    EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
    EXPECT_FALSE(CopyStageOpen());
    EXPECT_EQ(Finish().outcome, Outcome::kNothing);
  }
}

// The board's lines count in the report, a record the next run finds is
// finished on any folder's run, and a copy still under its temporary name
// (the record written, the name not yet given) is named and written back.
TEST_F(FinishCopyStageTest, TheTemporaryNameAndTheLinesSinceAreTakenToo) {
  CutOff(TheMonth().original, TheMonth().rolled, false);
  ASSERT_EQ(::rename((run.dir / "CALLER.$$$").c_str(), (run.dir / "CALLER.$$~").c_str()), 0);
  WriteFile(run.dir / "CALLER1", TheMonth().original + kSince);
  const Recovery done = Finish();
  EXPECT_EQ(done.outcome, Outcome::kFinished);
  EXPECT_EQ(done.lines_since, 2u);
  EXPECT_TRUE(ReadFile(run.dir / "CALLER1") == TheMonth().rolled + kSince);
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$~"));
}

// The record is the only authority: a CALLER.$$$ that no record names, or
// that is not the copy its record names, is never written into the log.
TEST_F(FinishCopyStageTest, ACopyTheJournalDoesNotNameIsNeverWrittenBack) {
  const std::string& original = TheMonth().original;
  const std::string& rolled = TheMonth().rolled;

  WriteFile(run.dir / "CALLER1", original);
  WriteFile(run.dir / "CALLER.$$$", rolled);
  EXPECT_EQ(Finish().outcome, Outcome::kNothing);
  EXPECT_TRUE(ReadFile(run.dir / "CALLER1") == original);
  EXPECT_TRUE(Exists(run.dir / "CALLER.$$$"));

  // A record cut off before it was whole, with none before it.
  ASSERT_EQ(lock.AppendContent("Tavrimex roll-over journal record\nstage: cop"), 0);
  EXPECT_EQ(Finish().outcome, Outcome::kNothing);
  EXPECT_FALSE(CopyStageOpen());

  struct Case {
    const char* what;
    bool emptied;
    bool replaced;  // else changed in place
    Outcome outcome;
  };
  for (const Case& c : {
           Case{"replaced, log not yet emptied", false, true, Outcome::kLeftAsItWas},
           Case{"changed, log not yet emptied", false, false, Outcome::kLeftAsItWas},
           Case{"replaced, log emptied", true, true, Outcome::kCannotFinish},
           Case{"changed, log emptied", true, false, Outcome::kCannotFinish},
       }) {
    SCOPED_TRACE(c.what);
    CutOff(original, rolled, c.emptied);
    if (c.emptied) WriteFile(run.dir / "CALLER1", kSince);
    std::string copy = rolled;
    copy[copy.size() - 10] ^= 1;
    if (c.replaced) std::filesystem::remove(run.dir / "CALLER.$$$");
    WriteFile(run.dir / "CALLER.$$$", copy);
    const std::string log = ReadFile(run.dir / "CALLER1");
    const std::string journal = ReadFile(run.dir / "TAVRIMEX.LCK");
    EXPECT_EQ(Finish().outcome, c.outcome);
    EXPECT_TRUE(ReadFile(run.dir / "CALLER1") == log);
    EXPECT_TRUE(ReadFile(run.dir / "CALLER.$$$") == copy);
    // Left only when the log keeps every line: its own next run makes the
    // copy again.
    if (c.emptied) {
      EXPECT_EQ(ReadFile(run.dir / "TAVRIMEX.LCK"), journal);
    } else {
      EXPECT_FALSE(CopyStageOpen());
      EXPECT_EQ(Journal().OpenOf("CALLER1")->step, RolloverStep::kCountFileDeleted);
    }
  }
}

// The copy gone: a log written back whole only needs its record cleared.
// A log replaced by another file keeps that file's lines behind the new
// log; a log that is gone is not made again.
TEST_F(FinishCopyStageTest, WithoutItsCopyOrItsLogTheRecordIsHandledSafely) {
  CutOff(TheMonth().original, TheMonth().rolled, true);
  WriteFile(run.dir / "CALLER1", TheMonth().rolled + kSince);
  std::filesystem::remove(run.dir / "CALLER.$$$");
  EXPECT_EQ(Finish().outcome, Outcome::kAlreadyWhole);
  EXPECT_FALSE(CopyStageOpen());

  // The record binds the log by name and inode: another file under the
  // name, a link to a file elsewhere, or a log with another name is never
  // written, and nothing is changed; the detail says what differs.
  const std::string decoy = run.dir / "ELSEWHERE";
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string detail;
  } planted[] = {
      {"another file",
       [&] {
         WriteFile(run.dir / "CALLER1.NEW", TheMonth().original);
         std::filesystem::rename(run.dir / "CALLER1.NEW", run.dir / "CALLER1");
       },
       "is not the file its record names"},
      {"a link to a file elsewhere",
       [&] {
         std::filesystem::rename(run.dir / "CALLER1", decoy);
         std::filesystem::create_symlink(decoy, run.dir / "CALLER1");
       },
       "is a symbolic link"},
      {"a log with a second name",
       [&] { std::filesystem::create_hard_link(run.dir / "CALLER1", decoy); }, "has 2 links"},
  };
  for (const auto& p : planted) {
    SCOPED_TRACE(p.what);
    std::filesystem::remove(decoy);
    CutOff(TheMonth().original, TheMonth().rolled, false);
    p.plant();
    const std::string journal = ReadFile(run.dir / "TAVRIMEX.LCK");
    const Recovery done = Finish();
    EXPECT_EQ(done.outcome, Outcome::kCannotFinish);
    EXPECT_NE(done.detail.find(p.detail), std::string::npos) << done.detail;
    EXPECT_TRUE(ReadFile(run.dir / "CALLER1") == TheMonth().original);
    EXPECT_TRUE(ReadFile(run.dir / "CALLER.$$$") == TheMonth().rolled);
    EXPECT_EQ(ReadFile(run.dir / "TAVRIMEX.LCK"), journal);
    std::filesystem::remove(run.dir / "CALLER1");
    WriteFile(run.dir / "CALLER1", TheMonth().original);
  }

  CutOff(TheMonth().original, TheMonth().rolled, false);
  std::filesystem::remove(run.dir / "CALLER1");
  EXPECT_EQ(Finish().outcome, Outcome::kCannotFinish);
  EXPECT_TRUE(Exists(run.dir / "CALLER.$$$"));
  EXPECT_NE(ReadFile(run.dir / "TAVRIMEX.LCK"), "");
}

// A journal of the earlier form, found after an upgrade: one record of the
// rewrite through CALLER.$$$, naming the log by its host path. It is
// finished as it was, and the journal is then of the present form.
TEST_F(FinishCopyStageTest, AJournalOfTheEarlierFormIsFinishedThenKeptInTheNewOne) {
  for (const bool emptying : {false, true}) {
    SCOPED_TRACE(emptying ? "emptying" : "copied");
    CutOff(TheMonth().original, TheMonth().rolled, emptying);
    const RolloverRecord r = *Journal().OpenCopyStage();
    std::string body = "Tavrimex roll-over journal record\nA line a sysop reads.\n";
    const auto field = [&](const std::string& key, const std::string& value) {
      body += key + ": " + value + "\n";
    };
    char hex[3][9];
    std::snprintf(hex[0], sizeof hex[0], "%08x", r.head_crc);
    std::snprintf(hex[1], sizeof hex[1], "%08x", r.copy_crc);
    field("stage", emptying ? "emptying" : "copied");
    field("log", run.dir / "CALLER1");
    field("log device", std::to_string(r.log_identity.device));
    field("log inode", std::to_string(r.log_identity.inode));
    field("log size", std::to_string(r.log_size));
    field("log head length", std::to_string(r.head_length));
    field("log head crc32c", hex[0]);
    field("copy size", std::to_string(r.copy_size));
    field("copy crc32c", hex[1]);
    std::snprintf(hex[2], sizeof hex[2], "%08x", Crc32c::Of(body));
    ASSERT_EQ(lock.ClearContent(), 0);
    ASSERT_EQ(lock.AppendContent(body + "check: " + hex[2] + "\n"), 0);
    if (emptying) WriteFile(run.dir / "CALLER1", kSince);
    ASSERT_NE(Journal().OpenCopyStage(), nullptr);

    EXPECT_EQ(Finish().outcome, Outcome::kFinished);
    EXPECT_TRUE(ReadFile(run.dir / "CALLER1") ==
                TheMonth().rolled + (emptying ? kSince : std::string()));
    EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
    const std::string journal = ReadFile(run.dir / "TAVRIMEX.LCK");
    const JournalState state = ParseJournal(journal);
    EXPECT_TRUE(state.open.empty());
    EXPECT_GT(state.sequence, 0u) << "a snapshot of the present form speaks";
    // It named no month: the log keeps the rule of the 1st.
    EXPECT_FALSE(state.RolledIn("CALLER1"));
    ASSERT_EQ(lock.ClearContent(), 0);
  }
}

// An empty log's fresh log, cut off once it was written back whole: the log
// holds the copy and nothing else, and is not taken for a log that was
// never emptied (a head of no bytes tells nothing).
TEST_F(FinishCopyStageTest, AnEmptyLogsFreshLogWrittenBackIsNotDoubled) {
  const std::string fresh = Lines({kStars, "       Schedualed Event ran at 03-01-95", kStars});
  CutOff("", fresh, true);
  WriteFile(run.dir / "CALLER1", fresh);
  EXPECT_EQ(Finish().outcome, Outcome::kFinished);
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), fresh);
}

// Cut off after the board's lines went behind CALLER.$$$ and before the
// record followed: the copy is longer than its record. It is cut back to
// the record, and the board's lines, still in the log, go behind it once.
TEST_F(FinishCopyStageTest, ACopyLongerThanItsRecordIsCutBack) {
  CutOff(TheMonth().original, TheMonth().rolled, false);
  WriteFile(run.dir / "CALLER1", TheMonth().original + kSince);
  WriteFile(run.dir / "CALLER.$$$", TheMonth().rolled + kSince);
  EXPECT_EQ(Finish().outcome, Outcome::kFinished);
  EXPECT_TRUE(ReadFile(run.dir / "CALLER1") == TheMonth().rolled + kSince);
}

}  // namespace
}  // namespace tavrimex
