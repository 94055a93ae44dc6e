#include "callerlog/copy_stage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "callerlog/journal.h"
#include "callerlog/log_copy.h"
#include "os/byte_file.h"
#include "os/folder_lock.h"
#include "os/run_end.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::ReadFile;
using test::TestRun;
using test::WriteFile;

class CopyStageTest : public ::testing::Test {
 protected:
  CopyStageTest() {
    run.session->status.PlaceAt(5);
    EXPECT_EQ(lock.Acquire(run.dir / "TAVRIMEX.LCK", std::chrono::seconds(1), nullptr), 0);
    journal.Load();
  }
  RolloverFiles Files() const { return RolloverFiles::InFolder(run.dir.path(), "CALLER1"); }
  // The journal's record of the copy stage, as the file holds it.
  std::optional<RolloverRecord> Record() const {
    const JournalState state = ParseJournal(ReadFile(run.dir / "TAVRIMEX.LCK"));
    if (state.OpenCopyStage() == nullptr) return std::nullopt;
    return *state.OpenCopyStage();
  }
  // A roll-over at its step "count file deleted", ready for its copy.
  static RolloverRecord Opened() {
    RolloverRecord record;
    record.step = RolloverStep::kCountFileDeleted;
    record.log = "CALLER1";
    record.month = {1995, 3};
    record.archive = "0295C001";
    return record;
  }

  TestRun run;
  FolderLock lock;
  Journal journal{lock, run.platform};
};

// The copy is named CALLER.$$$ only once it is whole, and only after its
// record, naming the log, is in the journal; the write-back makes the log
// the copy byte for byte, erases the copy and clears the record.
TEST_F(CopyStageTest, TheCopyIsNamedAfterItsRecordAndWrittenBack) {
  WriteFile(run.dir / "CALLER1", "old log\r\n");
  WriteFile(run.dir / "CALLER.$$~", "a leftover");
  CopyStage rewrite(run.platform, Files(), journal, Opened());
  TextFile& copy = rewrite.StartCopy();
  copy.WriteLine("new log");
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
  EXPECT_EQ(ReadFile(run.dir / "CALLER.$$~"), "");
  EXPECT_FALSE(Record());
  rewrite.PublishCopy(9);
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$~"));
  EXPECT_EQ(ReadFile(run.dir / "CALLER.$$$"), "new log\r\n");
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), "old log\r\n");

  const std::optional<RolloverRecord> record = Record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->step, RolloverStep::kPublished);
  EXPECT_EQ(record->log, "CALLER1");
  EXPECT_EQ(record->archive, "0295C001");
  EXPECT_EQ(record->log_identity, IdentityOf(run.dir / "CALLER1"));
  EXPECT_EQ(record->log_size, 9);
  EXPECT_EQ(record->head_length, 9);
  EXPECT_EQ(record->head_crc, Crc32c::Of("old log\r\n"));
  EXPECT_EQ(record->copy_size, 9);
  EXPECT_EQ(record->copy_crc, Crc32c::Of("new log\r\n"));

  Progress progress(run.session->status);
  rewrite.WriteBack(run.screen, progress, 1);
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), "new log\r\n");
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
  // Done: the record gone, the month kept as the log's last.
  EXPECT_FALSE(Record());
  EXPECT_EQ(ParseJournal(ReadFile(run.dir / "TAVRIMEX.LCK")).RolledIn("CALLER1"),
            (YearMonth{1995, 3}));
  EXPECT_TRUE(run.screen.break_check());
  EXPECT_EQ(test::RowTrimmed(run.screen, 7), " 1");
}

// What the board logs while the roll-over runs, after the copy was made and
// before the log is emptied, ends up behind the copy, and is counted.
TEST_F(CopyStageTest, CallersLoggedMeanwhileGoBehindTheCopy) {
  const std::string old_log = test::Lines({"02-28-95 ANNA", "03-01-95 BORIS"});
  WriteFile(run.dir / "CALLER1", old_log);
  CopyStage rewrite(run.platform, Files(), journal, Opened());
  rewrite.StartCopy().WriteLine("03-01-95 BORIS");
  rewrite.PublishCopy(static_cast<std::int64_t>(old_log.size()));
  const std::string later = test::Lines({"03-01-95 CARLA", "03-01-95 DORA"});
  WriteFile(run.dir / "CALLER1", old_log + later);
  Progress progress(run.session->status);
  rewrite.WriteBack(run.screen, progress, 1);
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), test::Lines({"03-01-95 BORIS"}) + later);
  EXPECT_EQ(test::RowTrimmed(run.screen, 7), " 3");
}

// The held endings of the fresh log: the copy (TryPublishCopy) or the log
// written back (TryWriteBack) whose buffered lines cannot be written out at
// the sync gives that number and goes no further: the copy is not named
// CALLER.$$$ and has no record; or the copy and its record stay for the next
// run.
TEST_F(CopyStageTest, AHeldEndingThatFailsKeepsTheNumberAndStops) {
  // Buffered whole, written out at the sync; the limit lets the journal's
  // records through, not the line.
  const std::string line(5000, 'n');
  for (const bool publish : {true, false}) {
    for (const rlim_t limit : {rlim_t(RLIM_INFINITY), rlim_t(2000)}) {
      SCOPED_TRACE(std::string(publish ? "publish" : "write-back") + " " + std::to_string(limit));
      std::ignore = lock.ClearContent();
      journal.Load();
      std::filesystem::remove(run.dir / "CALLER.$$$");
      WriteFile(run.dir / "CALLER1", "old log\r\n");
      CopyStage rewrite(run.platform, Files(), journal, Opened());
      TextFile& copy = rewrite.StartCopy();
      copy.WriteLine(line);
      int error = -1;
      if (publish) {
        test::FileSizeLimit cap(limit);
        error = rewrite.TryPublishCopy(9);
      } else {
        rewrite.PublishCopy(9);
        Progress progress(run.session->status);
        test::FileSizeLimit cap(limit);
        error = rewrite.TryWriteBack(run.screen, progress, 1);
      }
      const bool failed = limit != RLIM_INFINITY;
      EXPECT_EQ(error, failed ? 101 : 0);
      EXPECT_FALSE(copy.is_open());
      if (publish) {
        EXPECT_EQ(Exists(run.dir / "CALLER.$$$"), !failed);
        EXPECT_EQ(Exists(run.dir / "CALLER.$$~"), failed);
        EXPECT_EQ(Record().has_value(), !failed);
      } else {
        EXPECT_EQ(Exists(run.dir / "CALLER.$$$"), failed);
        EXPECT_EQ(Record().has_value(), failed);
        if (!failed) {
          EXPECT_EQ(ReadFile(run.dir / "CALLER1"), line + "\r\n");
        }
      }
    }
  }
}

// Before the archiver: a log that does not open for writing, a folder that
// takes no new file, or a copy that is the log itself, ends the run with
// nothing changed.
TEST_F(CopyStageTest, WhatCannotBeRewrittenIsRefusedBeforehand) {
  WriteFile(run.dir / "CALLER1", "log\r\n");
  WriteFile(run.dir / "CALLER.$$~", "leftover");
  std::string refused = "not looked at";
  EXPECT_EQ(test::ExitCodeOf([&] { refused = CheckRewritable(Files()); }), test::kReturned);
  EXPECT_EQ(refused, "");
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$~"));

  // A log with another name: refused, naming the count.
  ASSERT_EQ(::link((run.dir / "CALLER1").c_str(), (run.dir / "BACKUP").c_str()), 0);
  EXPECT_EQ(test::ExitCodeOf([&] { refused = CheckRewritable(Files()); }), test::kReturned);
  EXPECT_NE(refused.find("CALLER1 has 2 links"), std::string::npos) << refused;
  std::filesystem::remove(run.dir / "BACKUP");

  ASSERT_EQ(::link((run.dir / "CALLER1").c_str(), (run.dir / "CALLER.$$$").c_str()), 0);
  EXPECT_EQ(test::ExitCodeOf([&] { std::ignore = CheckRewritable(Files()); }), 5);
  std::filesystem::remove(run.dir / "CALLER.$$$");

  test::MakeDir(run.dir / "CALLER.$$~");
  EXPECT_NE(test::ExitCodeOf([&] { std::ignore = CheckRewritable(Files()); }), test::kReturned);
  std::filesystem::remove(run.dir / "CALLER.$$~");

  test::MakeDir(run.dir / "FOLDER");
  RolloverFiles folder_log = Files();
  folder_log.log = run.dir / "FOLDER";
  EXPECT_EQ(test::ExitCodeOf([&] { std::ignore = CheckRewritable(folder_log); }), 5);
  EXPECT_EQ(ReadFile(run.dir / "CALLER1"), "log\r\n");
}

// The head that tells a log not yet emptied: the copy's first four lines,
// at least 64 KiB, never more than the log.
TEST_F(CopyStageTest, TheHeadCoversTheCopysFirstFourLines) {
  const std::string long_line(100 * 1024, 'x');
  const struct {
    std::string copy;
    std::int64_t log_size;
    std::int64_t head;
  } cases[] = {
      {test::Lines({"a", "b", "c", "d", "e"}), 1 << 20, 64 * 1024},
      {test::Lines({"a", "b", "c", "d"}), 100, 100},
      {test::Lines({"a", long_line, "c", "d", "e"}), 1 << 20,
       static_cast<std::int64_t>(test::Lines({"a", long_line, "c", "d"}).size())},
      {"no line end at all " + long_line, 1 << 20, 19 + 100 * 1024},
  };
  for (const auto& c : cases) {
    WriteFile(run.dir / "COPY", c.copy);
    ByteFile copy;
    ASSERT_EQ(copy.Open(run.dir / "COPY", ByteFile::Access::kRead), 0);
    std::int64_t length = 0;
    ASSERT_EQ(HeadLength(copy, c.log_size, length), 0);
    EXPECT_EQ(length, c.head);
  }
}

}  // namespace
}  // namespace tavrimex
