#include "callerlog/new_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "callerlog/folder_turn.h"
#include "callerlog/log_folder.h"
#include "os/folder_lock.h"
#include "os/run_end.h"
#include "os/text_file.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::Lines;
using test::MakeDir;
using test::ReadFile;
using test::RowText;
using test::RowTrimmed;
using test::TestRun;
using test::WriteFile;

using test::kReturned;
constexpr int kRow = 5;
using test::kStars;

const std::string kFreshLogOfNode1 = test::FreshLogOfNode1();

// Notes every text that the counter row shows, and lets a test act when a
// given text appears.
class CounterWatch : public Renderer {
 public:
  explicit CounterWatch(int row) : row_(row) {}
  std::vector<std::string> shown;
  std::function<void(const std::string&)> on_change;

  void Changed(const ScreenModel& model) override {
    std::string text = RowTrimmed(model, row_);
    if (!shown.empty() && shown.back() == text) return;
    shown.push_back(text);
    if (on_change) on_change(text);
  }
  void Scrolled(const ScreenModel&, const std::vector<Cell>&) override {}
  void Flush(const ScreenModel&) override {}

 private:
  int row_;
};

class NewLogTest : public ::testing::Test {
 protected:
  NewLogTest() { Prepare(run); }

  static void Prepare(TestRun& r) {
    r.session->console.DetectDisplay();
    RunState& st = r.state();
    st.run_date = {1995, 3, 1};
    st.run_time = {0, 5, 12};
    r.session->status.PlaceAt(kRow);
    st.installation.home_dir = "HOME/";
    MakeDir(r.dir / "HOME");
    r.caller_log.node_number = 1;
    r.caller_log.node_text = "1";
    r.caller_log.node_digits = "001";
    r.caller_log.dir = "";
    r.caller_log.name = "CALLER1";
    st.installation.log_path = "CALLER1";
  }

  // Rewrites `r`'s log; gives the exit code the run ended with, or
  // kReturned.
  // The run has the folder's lock from the head scan on.
  // The summary it gave goes into `summary`; `archive_base` is the archive
  // the archiver made.
  static int Rewrite(TestRun& r, std::string* summary = nullptr,
                     const std::string& archive_base = "") {
    FolderLock lock;
    return test::ExitCodeOf([&] {
      const std::string given =
          test::RollOverFrom(*r.session, r.state(), r.caller_log, lock, true, archive_base);
      if (summary) *summary = given;
    });
  }
  int Rewrite() { return Rewrite(run, &summary, archive_base); }

  int NewLogOf(const std::string& bytes) {
    WriteFile(run.dir / "CALLER1", bytes);
    return Rewrite();
  }

  std::string Log() { return ReadFile(run.dir / "CALLER1"); }
  std::string HomeErrorLog() { return ReadFile(run.dir / "HOME/TAVRIMEX.ERR"); }

  TestRun run;
  std::string summary;       // what the last Rewrite() gave
  std::string archive_base;  // none unless a test sets it
};

TEST_F(NewLogTest, TrimKeepsTheDayFromItsFirstLine) {
  struct Case {
    const char* what;
    std::string log;
    std::string trimmed;
  };
  const std::string long_line = "02-28-95 " + std::string(300, 'p');
  const std::string megabyte_line = "03-01-95 " + std::string(1 << 20, 'm');
  const std::string binary("\x00\x01\x7F\xFF\x1B[2J\x00z", 10);
  const std::string edge_line(TextFile::kTextPieceSize - 20, 'e');
  for (const Case& c : {
           Case{"an ordinary line before the day",
                Lines({"02-28-95 a", "some text", "03-01-95 b", "03-01-95 c"}),
                Lines({kStars, "some text", "03-01-95 b", "03-01-95 c"})},
           Case{"a separator before the day",
                Lines({"02-28-95 a", kStars, "03-01-95 b", "03-01-95 c"}),
                Lines({kStars, "03-01-95 b", "03-01-95 c"})},
           Case{"a line of eight asterisks and more before the day",
                Lines({"02-28-95 a", "******** end of call", "03-01-95 b"}),
                Lines({kStars, "03-01-95 b"})},
           Case{"an empty line before the day", Lines({"02-28-95 a", "", "03-01-95 b"}),
                Lines({kStars, "03-01-95 b"})},
           Case{"the only line of the day is the last", Lines({"02-28-95 a", "x", "03-01-95 z"}),
                Lines({kStars, "x", "03-01-95 z"})},
           Case{"the last line has no line end", Lines({"02-28-95 a", "x"}) + "03-01-95 z",
                Lines({kStars, "x", "03-01-95 z"})},
           Case{"lines of other days after the day",
                Lines({"02-28-95 a", "03-01-95 b", "02-28-95 late", "03-02-95 x", ""}),
                Lines({kStars, "02-28-95 a", "03-01-95 b", "02-28-95 late", "03-02-95 x", ""})},
           Case{"text after Ctrl-Z", Lines({"02-28-95 a", "03-01-95 b"}) + "\x1A" + "junk\r\n",
                Lines({kStars, "02-28-95 a", "03-01-95 b"})},
           Case{"long lines are carried whole", Lines({long_line, megabyte_line, long_line}),
                Lines({kStars, long_line, megabyte_line, long_line})},
           Case{"bytes of any value", Lines({"02-28-95 a", binary, "03-01-95 b", binary}),
                Lines({kStars, binary, "03-01-95 b", binary})},
           // The log is searched in pieces: the day's first line and the
           // line before it across a piece's end.
           Case{"the day's first line across a piece's end",
                Lines({"02-28-95 a", edge_line, "03-01-95 b"}),
                Lines({kStars, edge_line, "03-01-95 b"})},
           Case{"the line before across a piece's end",
                Lines({"02-28-95 a", edge_line + std::string(20, 'q'), "03-01-95 b"}),
                Lines({kStars, edge_line + std::string(20, 'q'), "03-01-95 b"})},
           // Touched by POSIX tools: a LF alone ends a line, and each kept
           // line keeps its own end.
           Case{"LF line ends", "02-27-95 a\n02-28-95 b\n03-01-95 c\r\n03-01-95 d\n",
                kStars + "\r\n02-28-95 b\n03-01-95 c\r\n03-01-95 d\n"},
       }) {
    ASSERT_EQ(NewLogOf(c.log), kReturned) << c.what;
    EXPECT_EQ(Log(), c.trimmed) << c.what;
    // The write-back's count: the lines of the trimmed log.
    const auto lines = std::count(c.trimmed.begin(), c.trimmed.end(), '\n');
    EXPECT_EQ(RowTrimmed(run.screen, kRow + 2), " " + std::to_string(lines)) << c.what;
    EXPECT_EQ(summary, "Tavrimex updated CALLER1 file");
    EXPECT_FALSE(Exists(run.dir / "CALLER.$$$")) << c.what;
  }
}

TEST_F(NewLogTest, WithoutALineOfTheDayTheLogIsFresh) {
  for (const std::string& log : {
           Lines({"02-28-95 a", "02-28-95 b", kStars}),
           std::string(1 << 20, 'n') + " 03-01-95 no line end anywhere",
           Lines({"02-28-95 a"}) + "\x1A" + Lines({"03-01-95 hidden"}),
           // A Ctrl-Z in the piece after a line of more than a piece, a
           // piece before a line of the day.
           std::string(TextFile::kTextPieceSize + 10, 'a') + "\x1A" +
               std::string(TextFile::kTextPieceSize, 'z') + Lines({"", "03-01-95 (00:01) GHOST"}),
           std::string(),
       }) {
    ASSERT_EQ(NewLogOf(log), kReturned);
    EXPECT_EQ(Log(), kFreshLogOfNode1);
    EXPECT_EQ(summary, "Tavrimex wrote a new CALLER1 file");
  }
  // An empty log is one pass of the counter.
  EXPECT_EQ(RowTrimmed(run.screen, kRow + 2), " 1");
}

TEST_F(NewLogTest, NodeZeroAndNodeThreeSummaries) {
  run.caller_log.node_number = 0;
  run.caller_log.node_text = "0";
  ASSERT_EQ(NewLogOf(Lines({"02-28-95 a", "03-01-95 b"})), kReturned);
  EXPECT_EQ(summary, "Tavrimex updated CALLER file");
  ASSERT_EQ(NewLogOf(""), kReturned);
  EXPECT_EQ(summary, "Tavrimex wrote a new CALLER file");
  EXPECT_EQ(Log().find("Node"), std::string::npos);
  run.caller_log.node_number = 3;
  run.caller_log.node_text = "3";
  ASSERT_EQ(NewLogOf(Lines({"02-28-95 a", "03-01-95 b"})), kReturned);
  EXPECT_EQ(summary, "Tavrimex updated CALLER3 file");
}

TEST_F(NewLogTest, HeadingAndCounter) {
  // A scan that stops at line 120 of 150: 1 to 120, 121 to 150 while the
  // copy is made, then the cleared row and 1 to 33 while it is copied back.
  // The counter may skip counts between draws, never show one that writing
  // it at every line would not, and shows each pass's last count.
  std::vector<std::string> lines;
  for (int i = 1; i <= 150; ++i)
    lines.push_back((i < 120 ? "02-28-95 " : "03-01-95 ") + std::to_string(i));
  std::string log;
  for (const auto& line : lines) log += line + "\r\n";
  WriteFile(run.dir / "CALLER1", log);
  run.screen.MoveCursor(1, kRow + 2);
  run.screen.Write("archiver status line that is long");
  CounterWatch watch(kRow + 2);
  run.screen.SetRenderer(&watch);
  ASSERT_EQ(Rewrite(), kReturned);
  run.screen.SetRenderer(nullptr);

  std::vector<std::string> every = {""};
  for (int i = 1; i <= 150; ++i) every.push_back(" " + std::to_string(i));
  every.push_back("");
  for (int i = 1; i <= 33; ++i) every.push_back(" " + std::to_string(i));
  // The first entries are the heading's own writes on row R; from the
  // scan's cleared row on, the counts shown are among those, in order.
  const auto cleared = std::find(watch.shown.begin(), watch.shown.end(), "");
  ASSERT_NE(cleared, watch.shown.end());
  const std::vector<std::string> counts(cleared, watch.shown.end());
  auto next = every.begin();
  for (const std::string& shown : counts) {
    next = std::find(next, every.end(), shown);
    ASSERT_NE(next, every.end()) << shown;
    ++next;
  }
  // Each pass ends on its count: the scan, the copy, the write-back.
  auto pass_end = counts.begin();
  for (const char* last : {" 120", " 150", "", " 33"}) {
    pass_end = std::find(pass_end, counts.end(), last);
    ASSERT_NE(pass_end, counts.end()) << last;
  }
  EXPECT_EQ(counts.back(), " 33");

  EXPECT_EQ(RowTrimmed(run.screen, kRow), " Updating: CALLER1");
  EXPECT_EQ(run.screen.At(2, kRow).attribute, 0x0F);
  EXPECT_EQ(run.screen.At(12, kRow).attribute, 0x0B);
  EXPECT_EQ(run.screen.At(2, kRow + 2).attribute, 0x0E);
  EXPECT_EQ(Log(), Lines({kStars, "02-28-95 119"}) + log.substr(log.find("03-01-95 120")));
}

TEST_F(NewLogTest, TheCountFileIsDeletedOrNoted) {
  const std::string log = Lines({"02-28-95 a", "03-01-95 b"});
  // None named: nothing happens.
  ASSERT_EQ(NewLogOf(log), kReturned);
  EXPECT_FALSE(Exists(run.dir / "HOME/TAVRIMEX.ERR"));

  WriteFile(run.dir / "CALLS.SAV", "12\r\n");
  run.state().installation.count_file_path = "CALLS.SAV";
  ASSERT_EQ(NewLogOf(log), kReturned);
  EXPECT_FALSE(Exists(run.dir / "CALLS.SAV"));
  EXPECT_FALSE(Exists(run.dir / "HOME/TAVRIMEX.ERR"));

  // Missing: its line starts a new error log, with no separator before it,
  // and is appended to an existing one.
  ASSERT_EQ(NewLogOf(log), kReturned);
  const std::string line = "CALLS.SAV not deleted: 03-01-1995 - 00:05:12\r\n";
  EXPECT_EQ(HomeErrorLog(), line);
  ASSERT_EQ(NewLogOf(""), kReturned);
  EXPECT_EQ(HomeErrorLog(), line + line);
  EXPECT_EQ(Log(), kFreshLogOfNode1);
  EXPECT_TRUE(run.screen.break_check());
}

// A count file that is the log, its copy, the folder's lock file or the
// archive just made, by any name or link, or a name in the log's folder that
// begins with the archive's name, stays; its line goes to the error log.
TEST_F(NewLogTest, ACountFileThatIsAFileOfTheRollOverIsKept) {
  archive_base = "0295C001";
  const std::string log = Lines({"02-28-95 a", "03-01-95 b"});
  WriteFile(run.dir / "0295C001.zip", "the archive");
  WriteFile(run.dir / "0295C001.BAK", "named like it");
  MakeDir(run.dir / "ELSEWHERE");
  ASSERT_EQ(
      ::symlink((run.dir / "0295C001.zip").c_str(), (run.dir / "ELSEWHERE/CALLS.SAV").c_str()), 0);
  std::string expected_error_log;
  for (const std::string count : {"CALLER1", "0295C001.ZIP", "ELSEWHERE/CALLS.SAV", "0295C001.BAK",
                                  "CALLER.$$$", "TAVRIMEX.LCK"}) {
    WriteFile(run.dir / "CALLER1", log);
    WriteFile(run.dir / "CALLER.$$$", "stale");
    run.state().installation.count_file_path = count;
    ASSERT_EQ(Rewrite(), kReturned) << count;
    EXPECT_EQ(Log(), Lines({kStars, "02-28-95 a", "03-01-95 b"})) << count;
    EXPECT_EQ(ReadFile(run.dir / "0295C001.zip"), "the archive") << count;
    EXPECT_TRUE(Exists(run.dir / "0295C001.BAK")) << count;
    EXPECT_TRUE(Exists(run.dir / "ELSEWHERE/CALLS.SAV")) << count;
    EXPECT_TRUE(Exists(run.dir / "TAVRIMEX.LCK")) << count;
    expected_error_log += count + " not deleted: 03-01-1995 - 00:05:12\r\n";
    EXPECT_EQ(HomeErrorLog(), expected_error_log);
  }
  // A count file that is another name of the log: the log has two names,
  // and cutting it in place would cut the other too; nothing is changed.
  WriteFile(run.dir / "CALLER1", log);
  ASSERT_EQ(::link((run.dir / "CALLER1").c_str(), (run.dir / "LINK-TO-LOG").c_str()), 0);
  run.state().installation.count_file_path = "LINK-TO-LOG";
  EXPECT_EQ(Rewrite(), 5);
  EXPECT_EQ(Log(), log);
  EXPECT_TRUE(Exists(run.dir / "LINK-TO-LOG"));
  std::filesystem::remove(run.dir / "LINK-TO-LOG");
  // Another file of the folder is deleted as ever.
  WriteFile(run.dir / "0295C002.zip", "next month's");
  run.state().installation.count_file_path = "0295C002.ZIP";
  ASSERT_EQ(NewLogOf(log), kReturned);
  EXPECT_FALSE(Exists(run.dir / "0295C002.zip"));
}

// CALLER.$$$ is replaced as a name: a link, to another file, to a device
// or to nothing, is never written through; one that leads to the log itself
// stops the roll-over before anything changes.
TEST_F(NewLogTest, TheCopyNeverGoesThroughALink) {
  const std::string log = Lines({"02-28-95 a", "03-01-95 b"});
  for (const bool fresh : {false, true}) {
    const std::string this_log = fresh ? Lines({"02-28-95 a"}) : log;
    const std::string rolled =
        fresh ? kFreshLogOfNode1 : Lines({kStars, "02-28-95 a", "03-01-95 b"});
    for (const char* target : {"VICTIM", "/dev/null", "NOWHERE", "hard"}) {
      SCOPED_TRACE(std::string(target) + (fresh ? " fresh" : " trim"));
      WriteFile(run.dir / "VICTIM", "precious\r\n");
      std::filesystem::remove(run.dir / "CALLER.$$$");
      std::filesystem::remove(run.dir / "CALLER.$$~");
      if (std::string(target) == "hard") {
        ASSERT_EQ(::link((run.dir / "VICTIM").c_str(), (run.dir / "CALLER.$$$").c_str()), 0);
      } else {
        ASSERT_EQ(::symlink(target, (run.dir / "CALLER.$$$").c_str()), 0);
      }
      // A leftover temporary copy that is a link goes as a name too.
      ASSERT_EQ(::symlink("VICTIM", (run.dir / "CALLER.$$~").c_str()), 0);
      ASSERT_EQ(NewLogOf(this_log), kReturned);
      EXPECT_EQ(Log(), rolled);
      EXPECT_EQ(ReadFile(run.dir / "VICTIM"), "precious\r\n");
      EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
      EXPECT_FALSE(Exists(run.dir / "CALLER.$$~"));
      EXPECT_FALSE(Exists(run.dir / "NOWHERE"));
    }
  }
  for (const bool hard : {false, true}) {
    std::filesystem::remove(run.dir / "CALLER.$$$");
    WriteFile(run.dir / "CALLER1", log);
    if (hard) {
      ASSERT_EQ(::link((run.dir / "CALLER1").c_str(), (run.dir / "CALLER.$$$").c_str()), 0);
    } else {
      ASSERT_EQ(::symlink("CALLER1", (run.dir / "CALLER.$$$").c_str()), 0);
    }
    EXPECT_EQ(Rewrite(), 5);
    EXPECT_EQ(Log(), log);
  }
}

// The copy has the log's permission bits, whatever the mask.
TEST_F(NewLogTest, TheCopyIsNoMoreReadableThanTheLog) {
  WriteFile(run.dir / "CALLER1", Lines({"02-28-95 a", "03-01-95 b"}));
  ::chmod((run.dir / "CALLER1").c_str(), 0640);
  const mode_t own = ::umask(0);
  CounterWatch watch(kRow + 2);
  int clears = 0;
  unsigned copy_bits = 0;
  // The second clear comes once the log is emptied, CALLER.$$$ whole.
  watch.on_change = [&](const std::string& text) {
    struct stat st;
    if (text.empty() && ++clears == 2 && ::stat((run.dir / "CALLER.$$$").c_str(), &st) == 0) {
      copy_bits = st.st_mode & 0777;
    }
  };
  run.screen.SetRenderer(&watch);
  EXPECT_EQ(Rewrite(), kReturned);
  run.screen.SetRenderer(nullptr);
  ::umask(own);
  EXPECT_EQ(copy_bits, 0640u);
}

TEST_F(NewLogTest, AnErrorLogThatCannotBeWrittenEndsTheRunBeforeTheLogIsTouched) {
  const std::string log = Lines({"02-28-95 a", "03-01-95 b"});
  run.state().installation.count_file_path = "CALLS.SAV";
  run.state().installation.home_dir = "NO-HOME/";
  EXPECT_EQ(NewLogOf(log), 3);
  EXPECT_EQ(Log(), log);
}

TEST_F(NewLogTest, AStaleCopyIsReplacedWithoutNotice) {
  WriteFile(run.dir / "CALLER.$$$", std::string(100000, 's'));
  ASSERT_EQ(NewLogOf(Lines({"02-28-95 a", "03-01-95 b"})), kReturned);
  EXPECT_EQ(Log(), Lines({kStars, "02-28-95 a", "03-01-95 b"}));
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
}

TEST_F(NewLogTest, FailuresBeforeTheLogIsEmptiedLeaveItAsItWas) {
  const std::string log = Lines({"02-28-95 a", "03-01-95 b"});
  // The copy cannot be created.
  MakeDir(run.dir / "CALLER.$$$");
  EXPECT_EQ(NewLogOf(log), 5);
  EXPECT_EQ(Log(), log);
  // The lock went with the run.
  FolderLock lock;
  int waits = 0;
  EXPECT_EQ(lock.Acquire(run.dir / "TAVRIMEX.LCK", std::chrono::hours(1),
                         [&](const FolderLock::Waiting&) { ++waits; }),
            0);
  EXPECT_EQ(waits, 0);
  lock.Release();
  std::filesystem::remove(run.dir / "CALLER.$$$");

  // The log is a folder, or went away after the head scan.
  std::filesystem::remove(run.dir / "CALLER1");
  EXPECT_EQ(Rewrite(), 2);
  MakeDir(run.dir / "CALLER1");
  EXPECT_EQ(Rewrite(), 5);
}

TEST_F(NewLogTest, ALogNamedLikeItsCopyIsNotEmptied) {
  const std::string log = Lines({"02-28-95 a", "03-01-95 b"});
  WriteFile(run.dir / "CALLER.$$$", log);
  run.caller_log.name = "CALLER.$$$";
  EXPECT_EQ(Rewrite(), 5);
  EXPECT_EQ(ReadFile(run.dir / "CALLER.$$$"), log);
}

TEST_F(NewLogTest, ABreakWhileTheLogIsRewrittenWaitsUntilItIsWhole) {
  std::string log = Lines({"02-28-95 a", "03-01-95 b"});
  for (int i = 0; i < 50; ++i) log += Lines({"03-01-95 later " + std::to_string(i)});
  WriteFile(run.dir / "CALLER1", log);
  run.screen.MoveCursor(2, kRow + 2);
  run.screen.Write("archiver status");
  CounterWatch watch(kRow + 2);
  int clears = 0;
  // The counter row is cleared before the scan and again right after the
  // log was emptied.
  watch.on_change = [&](const std::string& text) {
    if (text.empty() && ++clears == 2) run.brk.pending = true;
  };
  run.screen.SetRenderer(&watch);
  EXPECT_EQ(Rewrite(), 255);
  run.screen.SetRenderer(nullptr);
  EXPECT_EQ(clears, 2);
  EXPECT_EQ(Log(), Lines({kStars}) + log);
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
}

TEST_F(NewLogTest, ABreakDuringTheScanEndsTheRunWithTheLogUntouched) {
  const std::string log = Lines({"02-28-95 a", "02-28-95 b", "03-01-95 c"});
  WriteFile(run.dir / "CALLER1", log);
  CounterWatch watch(kRow + 2);
  watch.on_change = [&](const std::string& text) {
    if (!text.empty()) run.brk.pending = true;
  };
  run.screen.SetRenderer(&watch);
  EXPECT_EQ(Rewrite(), 255);
  run.screen.SetRenderer(nullptr);
  EXPECT_EQ(Log(), log);
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
}

TEST_F(NewLogTest, TwoNodesInOneFolderNeverMixTheirLines) {
  TestRun node2;
  Prepare(node2);
  node2.host.cwd = run.dir.path();
  node2.caller_log.node_number = 2;
  node2.caller_log.node_text = "2";
  node2.caller_log.name = "CALLER2";

  auto make_log = [](const std::string& tag) {
    std::string log = Lines({"02-28-95 " + tag});
    for (int i = 0; i < 100000; ++i) log += "03-01-95 " + tag + " " + std::to_string(i) + "\r\n";
    return log;
  };
  const std::string log1 = make_log("node one");
  const std::string log2 = make_log("node two");
  WriteFile(run.dir / "CALLER1", log1);
  WriteFile(run.dir / "CALLER2", log2);

  int result1 = 0, result2 = 0;
  std::thread one([&] { result1 = Rewrite(run); });
  std::thread two([&] { result2 = Rewrite(node2); });
  one.join();
  two.join();
  EXPECT_EQ(result1, kReturned);
  EXPECT_EQ(result2, kReturned);
  EXPECT_TRUE(ReadFile(run.dir / "CALLER1") == Lines({kStars}) + log1);
  EXPECT_TRUE(ReadFile(run.dir / "CALLER2") == Lines({kStars}) + log2);
  EXPECT_FALSE(Exists(run.dir / "CALLER.$$$"));
}

using test::TinyDisk;

TEST_F(NewLogTest, AFullDiskWhileTheCopyIsWrittenLeavesTheLogWhole) {
  TinyDisk disk(run.dir / "DISK", "size=256k");
  if (!disk.mounted()) GTEST_SKIP() << "this machine does not let the tests mount a file system";
  std::string log = Lines({"02-28-95 a"});
  while (log.size() < 160 * 1024) log += Lines({"03-01-95 a caller of the day"});
  WriteFile(run.dir / "DISK/CALLER1", log);
  run.caller_log.dir = "DISK/";
  EXPECT_EQ(Rewrite(), 101);
  EXPECT_EQ(ReadFile(run.dir / "DISK/CALLER1"), log);
}

// A full disk takes no step of the journal either: the run ends with the
// disk's number before the log is touched, and the next run resumes.
TEST_F(NewLogTest, AFreshLogOnAFullDiskEndsBeforeTheLogIsTouched) {
  TinyDisk disk(run.dir / "DISK", "size=64k");
  if (!disk.mounted()) GTEST_SKIP() << "this machine does not let the tests mount a file system";
  WriteFile(run.dir / "DISK/CALLER1", "");
  disk.Fill();
  run.caller_log.dir = "DISK/";
  run.state().installation.log_path = "DISK/CALLER1";
  EXPECT_EQ(Rewrite(), 101);
  EXPECT_EQ(ReadFile(run.dir / "DISK/CALLER1"), "");
  EXPECT_FALSE(Exists(run.dir / "DISK/CALLER.$$$"));
}

// The count file stays, and the error log says why in a record of its own:
// a sysop reading it knows the board's count was not reset.
TEST_F(NewLogTest, ACountFileThatCannotBeErasedIsRecordedWithTheReason) {
  TinyDisk disk(run.dir / "DISK", "size=64k");
  if (!disk.mounted()) GTEST_SKIP() << "this machine does not let the tests mount a file system";
  WriteFile(run.dir / "DISK/CALLS.SAV", "12\r\n");
  disk.MakeReadOnly();
  run.state().installation.count_file_path = "DISK/CALLS.SAV";
  ASSERT_EQ(NewLogOf(Lines({"02-28-95 a", "03-01-95 b"})), kReturned);
  EXPECT_TRUE(Exists(run.dir / "DISK/CALLS.SAV"));
  EXPECT_NE(HomeErrorLog().find("Tavrimex Note: 03-01-1995 - 00:05:12\r\nDISK/CALLS.SAV not "
                                "deleted: "),
            std::string::npos)
      << HomeErrorLog();
  EXPECT_TRUE(HomeErrorLog().ends_with(std::string(kStars) + "\r\n"));
  EXPECT_EQ(Log(), Lines({kStars, "02-28-95 a", "03-01-95 b"}));
}

TEST_F(NewLogTest, ABreakShowsTheWholeCountAndThenTheCaret) {
  std::string log;
  for (int i = 0; i < 120; ++i) log += Lines({"02-28-95 line " + std::to_string(i)});
  WriteFile(run.dir / "CALLER1", log);
  // A break that comes once the scan cleared the row is honoured at its
  // end, after the count of the lines before the last.
  run.screen.MoveCursor(2, kRow + 2);
  run.screen.Write("archiver status");
  CounterWatch watch(kRow + 2);
  watch.on_change = [&](const std::string& text) {
    if (text.empty()) run.brk.pending = true;
  };
  run.screen.SetRenderer(&watch);
  EXPECT_EQ(Rewrite(), 255);
  run.screen.SetRenderer(nullptr);
  EXPECT_EQ(RowTrimmed(run.screen, kRow + 2), " 119^C");
}

}  // namespace
}  // namespace tavrimex
