// The order of the durable steps of a roll-over, as the kernel sees it: the
// built program rolls a small board over under strace, and each test reads
// the trace for one step. A step that goes, or moves past the step it must
// come before, makes its test fail; nothing else in the suite can see it,
// since the files end up the same either way unless the power fails.
//
// The order: the archiver exits and the file system is synced; the copy is
// written under its temporary name and synced, its record written to the
// folder's journal and synced, the copy renamed to CALLER.$$$ and its folder
// synced; the record that the log is being emptied is written and synced;
// only then is the log emptied, written again, synced, and only then is the
// copy erased, and after it the record cleared and synced.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_runs.h"
#include "pty_run.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Lines;
using test::MakeDir;
using test::ScratchDir;
using test::WriteFile;

using test::Call;

// A trim, a trim whose write-back the kernel refuses to copy (it goes by
// read and write), a fresh log, the run that finishes a roll-over cut off
// once the log was emptied, after the board logged a caller, the run that
// finishes one cut off before its copy had its name, and a trim while the
// board logs a caller between the write-back's steps.
enum class Case {
  kTrim,
  kTrimByReadAndWrite,
  kFresh,
  kRecovery,
  kRecoveryOfAnUnnamedCopy,
  kLoggedDuringWriteBack
};

// What the traces look at; the journal's records are read from the writes,
// whole.
std::vector<std::string> TraceOptions(const std::string& trace) {
  return {"-f",
          "-qq",
          "-y",
          "-s",
          "4096",
          "-o",
          trace,
          "-e",
          "trace=openat,write,writev,pwrite64,copy_file_range,fsync,fdatasync,syncfs,"
          "sync,ftruncate,rename,renameat,renameat2,unlink,unlinkat,wait4,clone,clone3,fork,vfork"};
}

// The calls that write into a file: copy_file_range writes into its second
// descriptor.
const std::initializer_list<std::string> kWrites = {"write", "writev", "pwrite64",
                                                    "copy_file_range"};

const std::string kKept = Lines({std::string(62, '*'), "02-28-95 (23:59) BORIS",
                                 "03-01-95 (00:01) CARL", "03-01-95 (00:02) DORA"});
const std::string kLater = Lines({"03-01-95 (09:00) EVE"});

class DurabilityOrderTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!board.usable()) GTEST_SKIP() << "strace or libfaketime is missing";
    if (GetParam() == Case::kFresh) {
      WriteFile(board.Log(1), Lines({"02-27-95 (10:00) ANNA", "02-28-95 (11:00) BORIS"}));
    } else if (GetParam() == Case::kLoggedDuringWriteBack) {
      WriteFile(board.Log(1), Lines({"02-28-95 (10:00) ANNA"}) + BigDay());
    } else {
      WriteFile(board.Log(1), Lines({"02-28-95 (10:00) ANNA", "02-28-95 (23:59) BORIS",
                                     "03-01-95 (00:01) CARL", "03-01-95 (00:02) DORA"}));
    }
    WriteFile(board.board() + "/CALLS.SAV", "42\r\n");
    if (GetParam() == Case::kRecovery) {
      const std::vector<Call> listed = board.ListCalls(1, test::kFirst);
      const std::string log = Board() + "/CALLER1>, 0)";
      ASSERT_TRUE(board.RunKilledAfter(1, test::kFirst, listed, [&](const Call& call) {
        return call.name == "ftruncate" && call.text.find(log) != std::string::npos;
      }));
      WriteFile(board.Log(1), test::ReadFile(board.Log(1)) + kLater);
    }
    if (GetParam() == Case::kRecoveryOfAnUnnamedCopy) {
      // Killed once the copy's record was synced, before the copy's naming.
      const std::vector<Call> listed = board.ListCalls(1, test::kFirst);
      // The journal's last sync before the copy's naming.
      const std::string journal = Journal() + ">)";
      const Call* record = nullptr;
      for (const Call& call : listed) {
        if (call.name.starts_with("rename") && call.text.find("CALLER.$$~") != std::string::npos) {
          break;
        }
        if (call.name == "fsync" && call.text.find(journal) != std::string::npos) record = &call;
      }
      ASSERT_TRUE(board.RunKilledAfter(1, test::kFirst, listed,
                                       [&](const Call& call) { return &call == record; }));
      ASSERT_TRUE(test::Exists(board.board() + "/CALLER.$$~"));
    }
    std::vector<std::string> options = TraceOptions(board.dir / "trace");
    if (GetParam() == Case::kTrimByReadAndWrite) {
      options.insert(options.end(), {"-e", "inject=copy_file_range:error=EXDEV"});
    }
    std::thread board_logs;
    if (GetParam() == Case::kLoggedDuringWriteBack) {
      // The first step of the write-back is held up a second after it
      // returns, and the board logs its caller then.
      options.insert(options.end(), {"-e", "inject=copy_file_range:delay_exit=1000000:when=1"});
      board_logs = std::thread([this] { LogOnceTheFirstStepIsWritten(); });
    }
    const test::PipedResult run = board.RunTraced(1, test::kFirst, options);
    if (board_logs.joinable()) board_logs.join();
    ASSERT_EQ(run.exit_code, 0) << run.output << run.errors;
    calls = test::CallsOfProgram(board.dir / "trace");
    ASSERT_FALSE(calls.empty()) << run.errors;
    if (GetParam() == Case::kLoggedDuringWriteBack) {
      const std::string rolled = test::ReadFile(board.Log(1));
      ASSERT_TRUE(rolled ==
                  Lines({std::string(62, '*'), "02-28-95 (10:00) ANNA"}) + BigDay() + kLater)
          << rolled.size() << " bytes, ending " << rolled.substr(rolled.size() - 80);
    } else if (GetParam() != Case::kFresh) {
      ASSERT_EQ(test::ReadFile(board.Log(1)),
                kKept + (GetParam() == Case::kRecovery ? kLater : ""));
    }
  }

  // More than one write-back step of lines of the day.
  static const std::string& BigDay() {
    static const std::string day = [] {
      std::string lines;
      while (lines.size() < 3 * 1024 * 1024)
        lines += Lines({"03-01-95 (00:01) A CALLER OF THE DAY"});
      return lines;
    }();
    return day;
  }

  // Waits for the log to be emptied and written again, and to stand still
  // (the write-back held up after its first step), then appends a caller
  // as the board does.
  void LogOnceTheFirstStepIsWritten() {
    const auto size = [this] {
      struct stat st;
      return ::stat(board.Log(1).c_str(), &st) == 0 ? st.st_size : -1;
    };
    const off_t original = size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool emptied = false;
    off_t last = -1;
    int still = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      const off_t now = size();
      emptied = emptied || now < original;
      still = now == last ? still + 1 : 0;
      last = now;
      if (emptied && now > 0 && still >= 50) {
        const int fd = ::open(board.Log(1).c_str(), O_WRONLY | O_APPEND);
        ::write(fd, kLater.data(), kLater.size());
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Index of the first (or last) call named `name` whose line holds every
  // one of `parts`, from `from` on; -1 when there is none.
  int Find(std::initializer_list<std::string> names, std::initializer_list<std::string> parts,
           int from = 0, bool last = false) const {
    int found = -1;
    for (int i = from; i < static_cast<int>(calls.size()); ++i) {
      bool named = false;
      for (const std::string& name : names) named = named || calls[i].name == name;
      if (!named) continue;
      bool all = true;
      for (const std::string& part : parts)
        all = all && calls[i].text.find(part) != std::string::npos;
      if (!all) continue;
      found = i;
      if (!last) break;
    }
    return found;
  }

  int LastWriteTo(const std::string& fd_path) const {
    return Find(kWrites, {"<" + fd_path + ">"}, 0, true);
  }
  int SyncOf(const std::string& fd_path, int from = 0) const {
    return Find({"fsync", "fdatasync"}, {"<" + fd_path + ">)"}, from);
  }
  int EmptyingOfTheLog() const { return Find({"ftruncate"}, {"<" + Board() + "/CALLER1>, 0)"}); }
  std::string Journal() const { return Board() + "/TAVRIMEX.LCK"; }
  // The last write of a journal record before `before` that holds `part`.
  int RecordBefore(int before, const std::string& part) const {
    int found = -1;
    for (int i = Find(kWrites, {"<" + Journal() + ">", part}); i >= 0 && i < before;
         i = Find(kWrites, {"<" + Journal() + ">", part}, i + 1)) {
      found = i;
    }
    return found;
  }
  int Naming() const {
    return Find({"rename", "renameat", "renameat2"}, {"CALLER.$$~", "CALLER.$$$"});
  }
  int ErasureOfTheCopy() const { return Find({"unlink", "unlinkat"}, {"/board/CALLER.$$$\""}); }
  // Host paths as strace shows them behind a descriptor.
  std::string Board() const {
    char resolved[PATH_MAX];
    return std::string(::realpath(board.board().c_str(), resolved));
  }

  std::string Trace() const {
    std::string text;
    for (const Call& call : calls) text += call.text + "\n";
    return text;
  }

  // The steps of the write-back, which a recovering run takes too.
  void ExpectLogSyncedWholeBeforeTheCopyIsErased() const;
  void ExpectCopyErasedOnlyAfterTheLogIsDurable() const;
  // A record holding `stage` is written and synced before the call `step`.
  void ExpectRecordDurableBefore(int step, const std::string& stage) const;
  void ExpectEmptyingRecordedDurablyBeforeTheLogIsEmptied() const;
  void ExpectRecordClearedDurablyOnlyAfterTheCopyIsErased() const;

  test::BoardRuns board;
  std::vector<Call> calls;
};

// The archive, then its folder, are synced once the archiver has ended and
// before the copy is made; the file system is not (another program's
// unwritten data on it would hold the roll-over up).
TEST_P(DurabilityOrderTest, ArchiveIsSyncedAfterTheArchiverAndBeforeTheCopyIsMade) {
  if (GetParam() == Case::kRecovery) return;
  const int archiver_end = Find({"wait4"}, {}, 0, true);
  ASSERT_GE(archiver_end, 0) << Trace();
  const int archive_sync = SyncOf(Board() + "/0295C001", archiver_end);
  const int folder_sync = SyncOf(Board(), archiver_end);
  const int copy_made = Find({"openat"}, {"CALLER.$$~\"", "O_CREAT"}, archiver_end);
  ASSERT_GE(copy_made, 0) << Trace();
  EXPECT_GT(archive_sync, archiver_end) << Trace();
  EXPECT_GT(folder_sync, archive_sync) << Trace();
  EXPECT_LT(folder_sync, copy_made) << Trace();
  EXPECT_EQ(Find({"syncfs", "sync"}, {}), -1) << Trace();
}

TEST_P(DurabilityOrderTest, CopyIsSyncedWholeBeforeItIsNamed) {
  const std::string temp = Board() + "/CALLER.$$~";
  const int last_write = LastWriteTo(temp);
  const int sync = SyncOf(temp);
  const int naming = Naming();
  ASSERT_GE(last_write, 0) << Trace();
  ASSERT_GE(naming, 0) << Trace();
  EXPECT_GT(sync, last_write) << Trace();
  EXPECT_LT(sync, naming) << Trace();
}

TEST_P(DurabilityOrderTest, FolderIsSyncedAfterTheCopyIsNamedAndBeforeTheLogIsEmptied) {
  const int naming = Naming();
  ASSERT_GE(naming, 0) << Trace();
  const int sync = SyncOf(Board(), naming);
  EXPECT_GT(sync, naming) << Trace();
  EXPECT_LT(sync, EmptyingOfTheLog()) << Trace();
}

TEST_P(DurabilityOrderTest, LogIsEmptiedOnlyOnceTheCopyIsDurable) {
  const int emptying = EmptyingOfTheLog();
  ASSERT_GE(emptying, 0) << Trace();
  const int copy_sync = SyncOf(Board() + "/CALLER.$$~");
  const int naming = Naming();
  ASSERT_GE(copy_sync, 0) << Trace();
  ASSERT_GE(naming, 0) << Trace();
  EXPECT_GT(emptying, copy_sync) << Trace();
  EXPECT_GT(emptying, naming) << Trace();
  EXPECT_GT(emptying, SyncOf(Board(), naming)) << Trace();
  // Nothing is written into the log before it is emptied.
  EXPECT_EQ(Find(kWrites, {"<" + Board() + "/CALLER1>"}),
            Find(kWrites, {"<" + Board() + "/CALLER1>"}, emptying))
      << Trace();
}

TEST_P(DurabilityOrderTest, LogIsSyncedWholeBeforeTheCopyIsErased) {
  ExpectLogSyncedWholeBeforeTheCopyIsErased();
}

TEST_P(DurabilityOrderTest, CopyIsErasedOnlyAfterTheLogIsDurable) {
  ExpectCopyErasedOnlyAfterTheLogIsDurable();
}

// The journal: the copy's record is on the disk before the copy has the name
// it speaks for; the record that the log is being emptied before it is; the
// record is cleared only once the copy is gone.
TEST_P(DurabilityOrderTest, RecordIsDurableBeforeTheCopyIsNamed) {
  ExpectRecordDurableBefore(Naming(), "step: copied");
}

// The steps before the copy: the roll-over's record is on the disk before
// the archiver starts; the count file's identity before it is deleted; the
// deletion itself (its folder synced) before the record says so; and the
// log written back before the record says that, before the copy goes.
TEST_P(DurabilityOrderTest, ArchivingIsRecordedDurablyBeforeTheArchiverStarts) {
  const int start = Find({"clone", "clone3", "fork", "vfork"}, {});
  ASSERT_GE(start, 0) << Trace();
  ExpectRecordDurableBefore(start, "step: archiving");
}

TEST_P(DurabilityOrderTest, TheCountFileIsRecordedDurablyBeforeItsDeletion) {
  const int deletion = Find({"unlink", "unlinkat"}, {"/board/CALLS.SAV\""});
  ASSERT_GE(deletion, 0) << Trace();
  ExpectRecordDurableBefore(deletion, "count file: ");
  ExpectRecordDurableBefore(deletion, "step: archived");
}

TEST_P(DurabilityOrderTest, TheCountFilesDeletionIsDurableBeforeItIsRecorded) {
  const int deletion = Find({"unlink", "unlinkat"}, {"/board/CALLS.SAV\""});
  ASSERT_GE(deletion, 0) << Trace();
  const int folder_sync = Find({"fsync"}, {"<" + Board() + ">)"}, deletion);
  const int recorded = Find(kWrites, {"<" + Journal() + ">", "step: count file deleted"}, deletion);
  ASSERT_GE(folder_sync, 0) << Trace();
  ASSERT_GE(recorded, 0) << Trace();
  EXPECT_LT(folder_sync, recorded) << Trace();
}

TEST_P(DurabilityOrderTest, PublishedIsRecordedDurablyBeforeTheLogIsEmptied) {
  const int naming = Naming();
  ASSERT_GE(naming, 0) << Trace();
  const int published = Find(kWrites, {"<" + Journal() + ">", "step: published"}, naming);
  ASSERT_GE(published, 0) << Trace();
  EXPECT_LT(SyncOf(Journal(), published), EmptyingOfTheLog()) << Trace();
}

TEST_P(DurabilityOrderTest, WrittenBackIsRecordedDurablyBeforeTheCopyIsErased) {
  ExpectRecordDurableBefore(ErasureOfTheCopy(), "step: written back");
}

TEST_P(DurabilityOrderTest, EmptyingIsRecordedDurablyBeforeTheLogIsEmptied) {
  ExpectEmptyingRecordedDurablyBeforeTheLogIsEmptied();
}

TEST_P(DurabilityOrderTest, RecordIsClearedDurablyOnlyAfterTheCopyIsErased) {
  ExpectRecordClearedDurablyOnlyAfterTheCopyIsErased();
}

using RecoveryOrderTest = DurabilityOrderTest;

TEST_P(RecoveryOrderTest, LogIsSyncedWholeBeforeTheCopyIsErased) {
  ExpectLogSyncedWholeBeforeTheCopyIsErased();
}

TEST_P(RecoveryOrderTest, CopyIsErasedOnlyAfterTheLogIsDurable) {
  ExpectCopyErasedOnlyAfterTheLogIsDurable();
}

TEST_P(RecoveryOrderTest, EmptyingIsRecordedDurablyBeforeTheLogIsEmptied) {
  ExpectEmptyingRecordedDurablyBeforeTheLogIsEmptied();
}

TEST_P(RecoveryOrderTest, RecordIsClearedDurablyOnlyAfterTheCopyIsErased) {
  ExpectRecordClearedDurablyOnlyAfterTheCopyIsErased();
}

// What the board logged since the cut-off goes behind the copy, which is
// synced before its record says so, and that record synced before the log
// is emptied.
TEST_P(RecoveryOrderTest, CallersLoggedSinceAreDurableBehindTheCopyBeforeTheLogIsEmptied) {
  const std::string copy = Board() + "/CALLER.$$$";
  const int emptying = EmptyingOfTheLog();
  ASSERT_GE(emptying, 0) << Trace();
  const int appended = Find(kWrites, {"<" + copy + ">", "EVE"});
  ASSERT_GE(appended, 0) << Trace();
  const int copy_sync = SyncOf(copy, appended);
  const int record = Find(kWrites, {"<" + Journal() + ">"}, copy_sync < 0 ? 0 : copy_sync);
  ASSERT_GE(record, 0) << Trace();
  EXPECT_GT(copy_sync, appended) << Trace();
  EXPECT_LT(SyncOf(Journal(), record), emptying) << Trace();
}

void DurabilityOrderTest::ExpectRecordDurableBefore(int step, const std::string& stage) const {
  ASSERT_GE(step, 0) << Trace();
  const int record = RecordBefore(step, stage);
  ASSERT_GE(record, 0) << Trace();
  const int sync = SyncOf(Journal(), record);
  EXPECT_GT(sync, record) << Trace();
  EXPECT_LT(sync, step) << Trace();
}

void DurabilityOrderTest::ExpectEmptyingRecordedDurablyBeforeTheLogIsEmptied() const {
  ExpectRecordDurableBefore(EmptyingOfTheLog(), "step: emptying");
}

void DurabilityOrderTest::ExpectRecordClearedDurablyOnlyAfterTheCopyIsErased() const {
  const int erasure = ErasureOfTheCopy();
  ASSERT_GE(erasure, 0) << Trace();
  // Done: the record goes, and the log's month is kept in its place.
  const int cleared = Find(kWrites, {"<" + Journal() + ">", "rolled: CALLER1 1995-03"});
  ASSERT_GE(cleared, 0) << Trace();
  EXPECT_GT(cleared, erasure) << Trace();
  EXPECT_EQ(RecordBefore(cleared, "step: written back"), RecordBefore(erasure, "open: CALLER1"))
      << Trace();
  EXPECT_GT(SyncOf(Journal(), cleared), cleared) << Trace();
}

void DurabilityOrderTest::ExpectLogSyncedWholeBeforeTheCopyIsErased() const {
  const std::string log = Board() + "/CALLER1";
  const int emptying = EmptyingOfTheLog();
  ASSERT_GE(emptying, 0) << Trace();
  const int last_write = LastWriteTo(log);
  const int sync = SyncOf(log, emptying);
  const int erasure = ErasureOfTheCopy();
  ASSERT_GT(last_write, emptying) << Trace();
  ASSERT_GE(erasure, 0) << Trace();
  EXPECT_GT(sync, last_write) << Trace();
  EXPECT_LT(sync, erasure) << Trace();
}

void DurabilityOrderTest::ExpectCopyErasedOnlyAfterTheLogIsDurable() const {
  const int erasure = ErasureOfTheCopy();
  ASSERT_GE(erasure, 0) << Trace();
  const int emptying = EmptyingOfTheLog();
  ASSERT_GE(emptying, 0) << Trace();
  const int log_sync = SyncOf(Board() + "/CALLER1", emptying);
  ASSERT_GE(log_sync, 0) << Trace();
  EXPECT_GT(erasure, log_sync) << Trace();
  // The copy is erased once, at the end.
  EXPECT_EQ(Find({"unlink", "unlinkat"}, {"CALLER.$$$"}), erasure) << Trace();
}

INSTANTIATE_TEST_SUITE_P(CutOffRollOver, RecoveryOrderTest, ::testing::Values(Case::kRecovery),
                         [](const auto&) { return "Recovery"; });

// A copy found under its temporary name is named, and its folder synced,
// before the log is emptied.
using UnnamedCopyRecoveryTest = DurabilityOrderTest;

TEST_P(UnnamedCopyRecoveryTest, TheCopyIsNamedDurablyBeforeTheLogIsEmptied) {
  const int naming = Naming();
  ASSERT_GE(naming, 0) << Trace();
  const int sync = SyncOf(Board(), naming);
  EXPECT_GT(sync, naming) << Trace();
  EXPECT_LT(sync, EmptyingOfTheLog()) << Trace();
}

TEST_P(UnnamedCopyRecoveryTest, LogIsSyncedWholeBeforeTheCopyIsErased) {
  ExpectLogSyncedWholeBeforeTheCopyIsErased();
}

INSTANTIATE_TEST_SUITE_P(CutOffRollOver, UnnamedCopyRecoveryTest,
                         ::testing::Values(Case::kRecoveryOfAnUnnamedCopy),
                         [](const auto&) { return "UnnamedCopy"; });

// What the board logs between two steps of the write-back, where the next
// step would write over it, is written behind the copy, synced, and its
// record synced, before that next step; the log ends with it.
using LoggedDuringWriteBackTest = DurabilityOrderTest;

TEST_P(LoggedDuringWriteBackTest, ItIsDurableBehindTheCopyBeforeTheNextStep) {
  const std::string copy = Board() + "/CALLER.$$$";
  const std::string log = "<" + Board() + "/CALLER1>";
  const int first_step = Find({"copy_file_range"}, {log}, EmptyingOfTheLog());
  ASSERT_GE(first_step, 0) << Trace();
  const int next_step = Find({"copy_file_range"}, {log}, first_step + 1);
  const int appended = Find(kWrites, {"<" + copy + ">", "EVE"}, first_step);
  ASSERT_GE(appended, 0) << Trace();
  const int copy_sync = SyncOf(copy, appended);
  const int record = Find(kWrites, {"<" + Journal() + ">"}, copy_sync < 0 ? 0 : copy_sync);
  ASSERT_GE(copy_sync, 0) << Trace();
  ASSERT_GE(record, 0) << Trace();
  const int record_sync = SyncOf(Journal(), record);
  EXPECT_GT(record_sync, record) << Trace();
  EXPECT_LT(record_sync, next_step) << Trace();
}

INSTANTIATE_TEST_SUITE_P(BoardLogsMeanwhile, LoggedDuringWriteBackTest,
                         ::testing::Values(Case::kLoggedDuringWriteBack),
                         [](const auto&) { return "LoggedDuringWriteBack"; });

// A set-up that writes its archive elsewhere leaves nothing under the
// archive's name in the log's folder: the whole file system is synced then.
TEST(ArchiveElsewhereTest, TheFileSystemIsSyncedAfterTheArchiver) {
  test::BoardRuns board;
  if (!board.usable()) GTEST_SKIP() << "strace or libfaketime is missing";
  test::WriteScript(board.dir / "bin/elsewhere", "cp \"$2\" \"" + board.dir / "ARCHIVE\"");
  WriteFile(board.dir / "bin/TAVRIMEX.CFG", board.dir / "bin/elsewhere\r\n\r\n");
  WriteFile(board.Log(1), Lines({"02-28-95 (23:59) BORIS", "03-01-95 (00:01) CARL"}));
  ASSERT_EQ(board.RunTraced(1, test::kFirst, TraceOptions(board.dir / "trace")).exit_code, 0);
  const std::vector<Call> calls = test::CallsOfProgram(board.dir / "trace");
  int archiver_end = -1, sync = -1, copy_made = -1;
  for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
    if (calls[i].name == "wait4") archiver_end = i;
    if (calls[i].name == "syncfs" && archiver_end >= 0 && sync < 0) sync = i;
    if (calls[i].text.find("CALLER.$$~\", O_WRONLY|O_CREAT|O_EXCL") != std::string::npos) {
      copy_made = i;
    }
  }
  EXPECT_GT(sync, archiver_end);
  EXPECT_LT(sync, copy_made);
}

// The trim's write-back goes by copy_file_range, or by read and write where
// the kernel refuses it: either way the log is written, then synced.
TEST_P(DurabilityOrderTest, TheTrimsWriteBackIsSeen) {
  if (GetParam() != Case::kTrim && GetParam() != Case::kTrimByReadAndWrite) return;
  const int emptying = EmptyingOfTheLog();
  const int copied = Find({"copy_file_range"}, {"<" + Board() + "/CALLER1>", "= "}, emptying);
  const int written = Find({"write", "pwrite64"}, {"<" + Board() + "/CALLER1>"}, emptying);
  if (GetParam() == Case::kTrim) {
    EXPECT_GT(copied, emptying) << Trace();
  } else {
    EXPECT_GT(written, emptying) << Trace();
  }
}

INSTANTIATE_TEST_SUITE_P(TrimAndFreshLog, DurabilityOrderTest,
                         ::testing::Values(Case::kTrim, Case::kTrimByReadAndWrite, Case::kFresh),
                         [](const auto& info) {
                           if (info.param == Case::kTrim) return "Trim";
                           if (info.param == Case::kTrimByReadAndWrite) return "TrimByReadAndWrite";
                           return "FreshLog";
                         });

}  // namespace
}  // namespace tavrimex
