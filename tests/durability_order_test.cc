// The order of the durable steps of a roll-over, as the kernel sees it: the
// built program rolls a small board over under strace, and each test reads
// the trace for one step. A step that goes, or moves past the step it must
// come before, makes its test fail; nothing else in the suite can see it,
// since the files end up the same either way unless the power fails.
//
// The order: the archiver exits and the file system is synced; the copy is
// written under its temporary name, synced, renamed to CALLER.$$$ and its
// folder synced; only then is the log emptied, written again, synced, and
// only then is the copy erased.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty_run.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Lines;
using test::MakeDir;
using test::ScratchDir;
using test::WriteFile;

// One system call of the program itself (not of its children), completed.
struct Call {
  std::string name;
  std::string text;  // the whole line after the process id
};

std::string Strace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// Reads an strace -f log: the calls of the first process, each at the place
// where it returned (a call cut by another process's line resumes later).
std::vector<Call> CallsOfProgram(const std::string& trace_path) {
  std::ifstream trace(trace_path);
  std::vector<Call> calls;
  std::string line, program;
  while (std::getline(trace, line)) {
    std::istringstream words(line);
    std::string pid;
    words >> pid;
    if (program.empty()) program = pid;
    if (pid != program) continue;
    std::string text = line.substr(line.find_first_not_of(' ', pid.size()));
    if (text.ends_with("<unfinished ...>")) continue;
    std::string name;
    if (text.starts_with("<... ")) {
      name = text.substr(5, text.find(' ', 5) - 5);
    } else {
      name = text.substr(0, text.find('('));
    }
    calls.push_back({name, text});
  }
  return calls;
}

// A trim, a trim whose write-back the kernel refuses to copy (it goes by
// read and write), a fresh log, and the write-back of a run that finds the
// log emptied and CALLER.$$$ of the day, as a cut-off roll-over leaves them.
enum class Case { kTrim, kTrimByReadAndWrite, kFresh, kRecovery };

// The calls that write into a file: copy_file_range writes into its second
// descriptor.
const std::initializer_list<std::string> kWrites = {"write", "writev", "pwrite64",
                                                    "copy_file_range"};

class DurabilityOrderTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const std::string strace = Strace();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    MakeDir(dir / "bin");
    MakeDir(dir / "board");
    ::symlink(TAVRIMEX_BINARY, (dir / "bin/tavrimex").c_str());
    // Copies the log into the archive whole or not at all.
    WriteFile(dir / "bin/arch", "#!/bin/sh\ncp \"$2\" \"$1.part\" && mv \"$1.part\" \"$1\"\n");
    ::chmod((dir / "bin/arch").c_str(), 0755);
    WriteFile(dir / "bin/TAVRIMEX.CFG", dir / "bin/arch\r\n\r\n");
    if (GetParam() == Case::kRecovery) {
      WriteFile(dir / "board/CALLER1", "");
      WriteFile(dir / "board/CALLER.$$$",
                Lines({std::string(62, '*'), "02-28-95 (23:59) BORIS", "03-01-95 (00:01) CARL"}));
    } else if (GetParam() == Case::kTrim || GetParam() == Case::kTrimByReadAndWrite) {
      WriteFile(dir / "board/CALLER1", Lines({"02-28-95 (10:00) ANNA", "02-28-95 (23:59) BORIS",
                                              "03-01-95 (00:01) CARL", "03-01-95 (00:02) DORA"}));
    } else {
      WriteFile(dir / "board/CALLER1", Lines({"02-27-95 (10:00) ANNA", "02-28-95 (11:00) BORIS"}));
    }
    test::RunOptions options;
    options.env = test::BaseEnvironment();
    options.env["PATH"] = dir / "bin:/usr/bin:/bin";
    options.env["TZ"] = "UTC";
    // LeakSanitizer cannot run under ptrace; a sanitized build goes without.
    options.env["ASAN_OPTIONS"] = "detect_leaks=0";
    if (!test::PinClock(options.env, "1995-03-01 00:05:12")) {
      GTEST_SKIP() << "libfaketime is not installed";
    }
    options.argv0 = "strace";
    options.cwd = dir.path();
    options.args = {"-f",
                    "-qq",
                    "-y",
                    "-o",
                    dir / "trace",
                    "-e",
                    "trace=openat,write,writev,pwrite64,copy_file_range,fsync,fdatasync,syncfs,"
                    "sync,ftruncate,rename,renameat,renameat2,unlink,unlinkat,wait4"};
    if (GetParam() == Case::kTrimByReadAndWrite) {
      options.args.insert(options.args.end(), {"-e", "inject=copy_file_range:error=EXDEV"});
    }
    options.args.insert(options.args.end(), {dir / "bin/tavrimex", "board/CALLER1"});
    const test::PipedResult run = test::RunPiped(strace, options);
    ASSERT_EQ(run.exit_code, 0) << run.output << run.errors;
    calls = CallsOfProgram(dir / "trace");
    ASSERT_FALSE(calls.empty()) << run.errors;
    if (GetParam() != Case::kFresh) {
      ASSERT_EQ(test::ReadFile(dir / "board/CALLER1"),
                Lines({std::string(62, '*'), "02-28-95 (23:59) BORIS", "03-01-95 (00:01) CARL"}) +
                    (GetParam() == Case::kRecovery ? "" : Lines({"03-01-95 (00:02) DORA"})));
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
  int EmptyingOfTheLog() const { return Find({"openat"}, {"/board/CALLER1\"", "O_TRUNC"}); }
  int Naming() const {
    return Find({"rename", "renameat", "renameat2"}, {"CALLER.$$~", "CALLER.$$$"});
  }
  int ErasureOfTheCopy() const { return Find({"unlink", "unlinkat"}, {"/board/CALLER.$$$\""}); }
  // Host paths as strace shows them behind a descriptor.
  std::string Board() const {
    char resolved[PATH_MAX];
    return std::string(::realpath((dir / "board").c_str(), resolved));
  }

  std::string Trace() const {
    std::string text;
    for (const Call& call : calls) text += call.text + "\n";
    return text;
  }

  // The steps of the write-back, which a recovering run takes too.
  void ExpectLogSyncedWholeBeforeTheCopyIsErased() const;
  void ExpectCopyErasedOnlyAfterTheLogIsDurable() const;

  ScratchDir dir;
  std::vector<Call> calls;
};

TEST_P(DurabilityOrderTest, FileSystemIsSyncedAfterTheArchiverAndBeforeTheCopyIsMade) {
  const int archiver_end = Find({"wait4"}, {}, 0, true);
  const int sync = Find({"syncfs", "sync"}, {}, archiver_end < 0 ? 0 : archiver_end);
  const int copy_made = Find({"openat"}, {"CALLER.$$~\"", "O_CREAT"});
  ASSERT_GE(archiver_end, 0) << Trace();
  ASSERT_GE(copy_made, 0) << Trace();
  EXPECT_GT(sync, archiver_end) << Trace();
  EXPECT_LT(sync, copy_made) << Trace();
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

using RecoveryOrderTest = DurabilityOrderTest;

TEST_P(RecoveryOrderTest, LogIsSyncedWholeBeforeTheCopyIsErased) {
  ExpectLogSyncedWholeBeforeTheCopyIsErased();
}

TEST_P(RecoveryOrderTest, CopyIsErasedOnlyAfterTheLogIsDurable) {
  ExpectCopyErasedOnlyAfterTheLogIsDurable();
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
