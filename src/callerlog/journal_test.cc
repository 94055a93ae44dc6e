#include "callerlog/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "os/crc32c.h"
#include "os/file_identity.h"
#include "os/folder_lock.h"
#include "test_run.h"

namespace tavrimex {
namespace {

RolloverRecord ACopyRecord() {
  RolloverRecord r;
  r.step = RolloverStep::kEmptying;
  r.log = "CALLER1";
  r.date = {1995, 3, 1};
  r.time = {0, 5, 12};
  r.month = {1995, 3};
  r.archive = "0295C001";
  r.run_process = 4321;
  r.written = {0, 5, 14};
  r.log_identity = {2049, 1234567};
  r.log_size = 283000123;
  r.count_file = FileStamp{77, 12, 794016312, 123456789};
  r.head_length = 65536;
  r.head_crc = 0x3a2b1c0d;
  r.copy_size = 52000000;
  r.copy_crc = 0x9f8e7d6c;
  return r;
}

JournalState AState() {
  JournalState state;
  state.rolled["CALLER2"] = {1995, 3};
  state.rolled["CALLER3"] = {1995, 2};
  state.open.push_back(ACopyRecord());
  RolloverRecord archiving;
  archiving.log = "CALLER4";
  archiving.date = {1995, 3, 1};
  archiving.month = {1995, 3};
  archiving.archive = "0295C004";
  archiving.archiver_process = 4400;
  archiving.note = "stopped by SIGTERM during the archiver";
  state.open.push_back(archiving);
  return state;
}

std::string WithCheck(const std::string& body) {
  char check[32];
  std::snprintf(check, sizeof check, "check: %08x\n", Crc32c::Of(body));
  return body + check;
}

std::string Snapshot(const JournalState& state, std::uint64_t sequence) {
  return FormatJournal(state, sequence, {1995, 3, 1}, {0, 5, 14});
}

// A snapshot reads as a sysop would read it, and back as it was written.
TEST(JournalTest, ASnapshotIsPlainTextAndReadsBack) {
  const JournalState state = AState();
  const std::string text = Snapshot(state, 7);
  for (const char* line : {"rolled: CALLER2 1995-03\n", "open: CALLER1\n", "  step: emptying\n",
                           "  archive: 0295C001\n", "  log inode: 1234567\n",
                           "  copy crc32c: 9f8e7d6c\n", "  step: archiving\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  JournalState expected = state;
  expected.sequence = 7;
  EXPECT_EQ(ParseJournal(text), expected);
  EXPECT_EQ(ParseJournal(""), JournalState{});
  EXPECT_EQ(ParseJournal(text).OpenCopyStage()->log, "CALLER1");
  EXPECT_EQ(ParseJournal(text).OpenOf("CALLER4")->archiver_process, 4400);
  EXPECT_EQ(ParseJournal(text).RolledIn("CALLER3"), (YearMonth{1995, 2}));
}

// Snapshots follow one another; the highest whole one speaks, wherever it
// stands. One cut off by a power loss, or changed by hand, leaves the one
// before it to speak.
TEST(JournalTest, TheHighestWholeSnapshotSpeaks) {
  JournalState first = AState();
  first.open.clear();
  const JournalState second = AState();
  const std::string both = Snapshot(first, 1) + Snapshot(second, 2);
  EXPECT_EQ(ParseJournal(both).sequence, 2u);
  for (std::size_t cut = 1; cut < Snapshot(second, 2).size(); cut += 7) {
    EXPECT_EQ(ParseJournal(both.substr(0, both.size() - cut)).sequence, 1u) << cut;
  }
  std::string changed = both;
  changed[changed.rfind("52000000")] = '6';
  EXPECT_EQ(ParseJournal(changed).sequence, 1u);
  // Written over the start: the new snapshot first, an older behind it.
  EXPECT_EQ(ParseJournal(Snapshot(second, 3) + both).sequence, 3u);
  EXPECT_EQ(ParseJournal(Snapshot(second, 3).substr(0, 40) + both).sequence, 2u);
}

// A record is input: a name with a folder in it, or numbers that do not
// agree, make the snapshot no snapshot.
TEST(JournalTest, ARecordOutOfItsFormIsNotRead) {
  const std::string good = Snapshot(AState(), 5);
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"open: CALLER1", "open: ../etc/passwd"},
           {"open: CALLER1", "open: .."},
           {"log head length: 65536", "log head length: -5"},
           {"log head length: 65536", "log head length: 4611686018427387904"},
           {"archive: 0295C004", "archive: ../x"},
           {"rolled: CALLER2 1995-03", "rolled: CALLER2 1995-13"},
           {"step: archiving", "step: dancing"}}) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    // Planted with a check line that matches.
    EXPECT_EQ(ParseJournal(WithCheck(text.substr(0, text.rfind("check: ")))).sequence, 0u) << to;
  }
  EXPECT_FALSE(IsLogName("a/b"));
  EXPECT_FALSE(IsLogName(std::string("a\0b", 3)));
  EXPECT_FALSE(IsLogName(std::string(256, 'a')));
  EXPECT_TRUE(IsLogName(std::string(255, 'a')));
}

// A journal of the earlier form, one record of a rewrite through
// CALLER.$$$ naming the log by its host path, reads as that log's copy
// stage, with no month.
TEST(JournalTest, TheEarlierFormReadsAsACopyStage) {
  const std::string body =
      "Tavrimex roll-over journal record\n"
      "The log is being emptied and written again from CALLER.$$$.\n"
      "stage: emptying\n"
      "log: /opt/bbs/main/CALLER1\n"
      "log device: 2049\n"
      "log inode: 1234567\n"
      "log size: 283000123\n"
      "log head length: 65536\n"
      "log head crc32c: 3a2b1c0d\n"
      "copy size: 52000000\n"
      "copy crc32c: 9f8e7d6c\n";
  const JournalState state = ParseJournal(WithCheck(body));
  ASSERT_NE(state.OpenCopyStage(), nullptr);
  EXPECT_EQ(state.OpenCopyStage()->log, "CALLER1");
  EXPECT_EQ(state.OpenCopyStage()->step, RolloverStep::kEmptying);
  EXPECT_EQ(state.OpenCopyStage()->copy_size, 52000000);
  EXPECT_EQ(state.OpenCopyStage()->month.year, 0);
  // A snapshot written after it speaks instead.
  EXPECT_EQ(ParseJournal(WithCheck(body) + Snapshot({}, 1)).OpenCopyStage(), nullptr);
}

// Past its size limit a snapshot goes over the file's start, never into a
// file of another name, and the file is cut to it: the lock's file stays,
// and every state read back, at each write and cut off anywhere within the
// write over the start, is the last one or the one before.
TEST(JournalFileTest, ItIsWrittenOverItsStartOnceItHasGrown) {
  test::TestRun run;
  FolderLock lock;
  ASSERT_EQ(lock.Acquire(run.dir / "TAVRIMEX.LCK", std::chrono::seconds(1), nullptr), 0);
  const auto inode = IdentityOf(run.dir / "TAVRIMEX.LCK");
  Journal journal(lock, run.platform);
  journal.Load();
  RolloverRecord record = ACopyRecord();
  std::size_t largest = 0, shrunk = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string before = test::ReadFile(run.dir / "TAVRIMEX.LCK");
    record.log_size = 100000 + i;
    journal.Write(record);
    const std::string after = test::ReadFile(run.dir / "TAVRIMEX.LCK");
    ASSERT_NE(ParseJournal(after).OpenOf("CALLER1"), nullptr);
    EXPECT_EQ(ParseJournal(after).OpenOf("CALLER1")->log_size, 100000 + i);
    if (after.size() < before.size()) {
      ++shrunk;
      // Cut off anywhere in the write over the start: the old state or the new.
      for (std::size_t cut = 0; cut <= after.size(); cut += 97) {
        const std::string torn = after.substr(0, cut) + before.substr(std::min(cut, before.size()));
        const JournalState state = ParseJournal(torn);
        const RolloverRecord* read = state.OpenOf("CALLER1");
        ASSERT_NE(read, nullptr) << cut;
        EXPECT_TRUE(read->log_size == 100000 + i || read->log_size == 100000 + i - 1) << cut;
      }
    }
    largest = std::max(largest, after.size());
  }
  EXPECT_GT(shrunk, 0u);
  EXPECT_LT(largest, 3u * 16 * 1024);
  EXPECT_EQ(IdentityOf(run.dir / "TAVRIMEX.LCK"), inode);
}

}  // namespace
}  // namespace tavrimex
