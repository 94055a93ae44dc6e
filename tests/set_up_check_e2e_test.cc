// The built program as a sysop tries a set-up before the 1st: `--check` on
// a board set up as the README says, with each shipped set-up and with the
// mistakes sysops make; and the status rows of a 1st whatever the length of
// the archiver's command.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pty_run.h"
#include "test_run.h"
#include "vt_screen.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::MakeDir;
using test::PipedResult;
using test::ReadFile;
using test::RunOptions;
using test::ScratchDir;
using test::WriteFile;

// For a roll-over on 03-01-95 one line is old and two are kept; for the one on 04-01-95 all three
// are old.
const std::string kLog =
    "02-27-95 (21:40) ALICE\r\n"
    "03-01-95 (00:02) CAROL\r\n"
    "03-14-95 (10:00) DAVE\r\n";

// Every entry below a folder, folders too: bytes, modification and change
// times.
struct EntryState {
  std::string bytes;
  // The change time is taken as well because a program can set the modification time back but not
  // this one, so a file rewritten with the same bytes still shows.
  std::int64_t mtime_ns = 0, ctime_ns = 0;
  bool operator==(const EntryState&) const = default;
};
// Entries are keyed by path, so a file that was added or removed makes two snapshots differ just
// as changed bytes or times do.
std::map<std::string, EntryState> Snapshot(const std::string& root) {
  std::map<std::string, EntryState> entries;
  auto take = [&](const std::string& path) {
    // lstat looks at a link itself, so the board's link to the program is recorded and not the
    // binary behind it. An entry that cannot be looked at is left out.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    EntryState state;
    // Only regular files are read; folders and links are compared by their times alone.
    if (S_ISREG(st.st_mode)) state.bytes = ReadFile(path);
    // The LL constant makes the product 64 bits wide. Present-day seconds, about 1.7e9, become
    // about 1.7e18 nanoseconds, well within the range.
    state.mtime_ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    state.ctime_ns = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    entries[path] = state;
  };
  // The iterator below does not give the root itself. Its times matter, since making and removing
  // a file directly in it changes them even when nothing is left behind.
  take(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    take(entry.path().string());
  }
  return entries;
}

// A board under opt/bbs with the program, its configuration and a count file, and the log in main.
// Tests change the board or `options` and then call Check, which runs the program and compares the
// board before and after.
class CheckTest : public ::testing::Test {
 protected:
  CheckTest() {
    MakeDir(board() + "/main");
    MakeDir(dir / "elsewhere");
    MakeDir(tmp());
    ::symlink(TAVRIMEX_BINARY, (board() + "/tavrimex").c_str());
    WriteFile(board() + "/TAVRIMEX.CFG", test::ExampleConfig("zip"));
    WriteFile(log(), kLog);
    WriteFile(board() + "/CALLS.SAV", "42\r\n");
    // This assigns the whole environment, so PinClock has to come after it or its settings would
    // be lost.
    options.env = {
        {"PATH", "/usr/bin:/bin"}, {"SHELL", "/bin/sh"}, {"TZ", "UTC"}, {"TMPDIR", tmp()}};
    pinned = test::PinClock(options.env, "1995-03-15 10:20:30");
    // The working folder is neither the board nor the log's folder, so a record written to the
    // current folder shows up apart from the board's files.
    options.cwd = dir / "elsewhere";
    // The full path tells the program where its configuration is; PATH does not hold the board's
    // folder.
    options.argv0 = board() + "/tavrimex";
    options.args = {"--check", log(), board() + "/CALLS.SAV"};
  }
  void SetUp() override {
    if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  }

  std::string board() const { return dir / "opt/bbs"; }
  std::string log() const { return board() + "/main/CALLER1"; }
  std::string tmp() const { return dir / "tmp"; }

  // The check, with the board, the working folder and TMPDIR as they were
  // after it: nothing changed, no record, no scratch left.
  PipedResult Check() {
    // Taken right before the run, so whatever a test prepared, mistakes included, counts as the
    // board's proper state.
    const auto before = Snapshot(board());
    // One test puts a folder under this name beforehand, so the check is that its presence stays
    // the same, not that it is absent.
    const bool had_lock = Exists(board() + "/main/TAVRIMEX.LCK");
    const PipedResult run = test::RunPiped(TAVRIMEX_BINARY, options);
    // The snapshot covers the board only; the working folder and TMPDIR are looked at separately
    // below.
    EXPECT_TRUE(Snapshot(board()) == before) << "the board changed";
    EXPECT_EQ(Exists(board() + "/main/TAVRIMEX.LCK"), had_lock) << "a lock file made";
    EXPECT_FALSE(Exists(dir / "elsewhere/TAVRIMEX.ERR"));
    EXPECT_FALSE(Exists(board() + "/TAVRIMEX.ERR"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp())) << "scratch left under TMPDIR";
    return run;
  }

  ScratchDir dir;
  RunOptions options;
  bool pinned = false;
};

TEST_F(CheckTest, EachShippedSetUpPassesWithNothingChanged) {
  // Maps the name of each example configuration to the extension its archiver gives the archive.
  const std::map<std::string, std::string> set_ups = {{"zip", ".zip"}, {"7z", ".7z"},
                                                      {"arj", ".arj"}, {"gzip", ".gz"},
                                                      {"xz", ".xz"},   {"tar", ".tar"}};
  for (const auto& [name, extension] : set_ups) {
    SCOPED_TRACE(name);
    WriteFile(board() + "/TAVRIMEX.CFG", test::ExampleConfig(name));
    const PipedResult run = Check();
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
    // Each text may stand anywhere in the output. Those ending in a line break also fix the end of
    // their line. With the clock at 03-15-95 the next roll-over is 04-01-1995 and archives March,
    // hence 0395C001.
    for (const std::string& line : std::vector<std::string>{
             "Next roll-over: 04-01-1995\n",
             "Archive: " + board() + "/main/0395C001 plus the archiver's extension\n",
             "Count file: " + board() + "/CALLS.SAV, deleted on the roll-over\n",
             "Journal (TAVRIMEX.LCK): empty\n",
             "Warning: the configured archiver really ran now",
             "made 0395C001" + extension + " (",
             "The roll-over of " + log() + " on 04-01-1995 will go through.\n",
         }) {
      EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
  }
}

// What the 1st would keep and what a run owes today, as the journal and the
// log tell it.
TEST_F(CheckTest, TheReportSaysWhatTheNextRollOverDoes) {
  // The constructor has already pinned 03-15; the variable is dropped so that the second PinClock
  // call sets the clock to the 1st afresh.
  options.env.erase("FAKETIME");
  ASSERT_TRUE(test::PinClock(options.env, "1995-03-01 00:05:12"));
  PipedResult run = Check();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_NE(run.output.find("Next roll-over: today, 03-01-1995 (today is the 1st)\n"),
            std::string::npos)
      << run.output;
  // ALICE's line of 02-27 falls out; CAROL on 03-01 and DAVE on 03-14 make the 2 of 3.
  EXPECT_NE(run.output.find("New log: the 2 of 3 lines from the first dated 03-01-1995 or later"),
            std::string::npos)
      << run.output;
  // On the 1st it is the month just ended that is archived, so the name begins with 0295 and not
  // with 0395 as on the 15th.
  EXPECT_NE(run.output.find("made 0295C001.zip ("), std::string::npos);
  EXPECT_NE(run.output.find("The roll-over of " + log() + " today will go through.\n"),
            std::string::npos);
}

TEST_F(CheckTest, EachMistakeFailsTheCheckWithNothingChanged) {
  // `prepare` makes the mistake just before the run. The rows are built before the loop, but their
  // lambdas hold `this` and act on the board only when called.
  struct Row {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> args;  // after --check; empty: the board's
    std::string error;              // a line of standard error holds it
  };
  const std::string main = board() + "/main";
  const Row rows[] = {
      {"a misspelt folder",
       [] {},
       {board() + "/mian/CALLER1"},
       "node 1: " + board() + "/mian/CALLER1: No such file or directory"},
      {"a misspelt folder's number",
       [] {},
       {board() + "/mian/CALLER1"},
       "check failed: Error: 3 (path not found)"},
      {"-x", [] {}, {"-x"}, "check failed: *** WARNING *** File -X not located"},
      {"/?", [] {}, {"/?"}, "check failed: *** WARNING *** File /? not located"},
      {"no TAVRIMEX.CFG",
       [this] { std::filesystem::remove(board() + "/TAVRIMEX.CFG"); },
       {},
       "TAVRIMEX.CFG: No such file or directory"},
      {"line 1 too long",
       [this] { WriteFile(board() + "/TAVRIMEX.CFG", std::string(256, 'z')); },
       {},
       "TAVRIMEX.CFG line 1 is longer than 255 characters!"},
      {"a configuration saved as UTF-16",
       [this] {
         // The length is given because the text holds NUL bytes, at which the constructor without
         // a length would stop. Two bytes of mark and five characters of two bytes make 12.
         WriteFile(board() + "/TAVRIMEX.CFG", std::string("\xFF\xFEz\0i\0p\0\r\0\n\0", 12));
       },
       {},
       "TAVRIMEX.CFG line 1 holds NUL bytes"},
      {"a node out of range",
       [this] { WriteFile(board() + "/main/CALLER1000", kLog); },
       {board() + "/main/CALLER1000"},
       "check failed: CALLER ID must be in range of 0 to 999"},
      {"a folder where TAVRIMEX.LCK should be",
       [this] { MakeDir(board() + "/main/TAVRIMEX.LCK"); },
       {},
       "node 1: " + main + "/TAVRIMEX.LCK: Is a directory"},
      {"an archiver that fails",
       [this] { WriteFile(board() + "/TAVRIMEX.CFG", "false\n\n"); },
       {},
       "check failed: false had exit error. Check operation manually!"},
      {"an archiver that writes nothing",
       [this] { WriteFile(board() + "/TAVRIMEX.CFG", "true\n"); },
       {},
       "made no file named 0395C001... beside the log"},
      {"an archiver that removes the log",
       [this] {
         // The x at the end becomes $0 of the inner shell, so the words the program adds are $1,
         // the archive's name, and $2, the log. The copy makes an archive exist, which leaves the
         // removed log as the only mistake.
         WriteFile(board() + "/TAVRIMEX.CFG", "sh -c 'cp \"$2\" \"$1.x\" && rm \"$2\"' x\n");
       },
       {},
       "the archiver removed or changed the log it was given"},
      {"a shell that is not there",
       [this] { options.env["COMSPEC"] = dir / "no-shell"; },
       {},
       "node 1: " + dir / "no-shell: No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.prepare();
    // Begun anew for each row, so arguments of an earlier row do not pile up.
    options.args = {"--check"};
    if (row.args.empty()) {
      options.args.push_back(log());
    } else {
      options.args.insert(options.args.end(), row.args.begin(), row.args.end());
    }
    // Check also proves that the board's own log survives, even in the row whose archiver removes
    // the log it is given.
    const PipedResult run = Check();
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.errors.find(row.error), std::string::npos) << run.errors;
    EXPECT_EQ(run.output.find("will go through"), std::string::npos);
    // The board as it was set up, for the next row.
    WriteFile(board() + "/TAVRIMEX.CFG", test::ExampleConfig("zip"));
    // remove_all because one row makes a folder of this name. These removals do nothing in the
    // rows that made no such entry.
    std::filesystem::remove_all(board() + "/main/TAVRIMEX.LCK");
    std::filesystem::remove(board() + "/main/CALLER1000");
    options.env.erase("COMSPEC");
  }
  // A missing log in a folder that exists: the board's own words, then
  // the path as the system spells it.
  options.args = {"--check", main + "/CALLER7"};
  const PipedResult missing = Check();
  EXPECT_EQ(missing.exit_code, 1);
  // One search text spans two lines, so it also proves their order and that nothing stands between
  // them. Node 7 comes from the name CALLER7.
  EXPECT_NE(missing.errors.find(" not located\ntavrimex: node 7: " + main +
                                "/CALLER7: No such file or directory\n"),
            std::string::npos)
      << missing.errors;
}

// A break while the configured archiver runs ends its tree and the check;
// the scratch folder goes with it.
TEST_F(CheckTest, ABreakDuringTheArchiverLeavesNoScratch) {
  // The line runs in a shell whose parent is the program, so $PPID sends the break there. The
  // sleep keeps the archiver running when the signal arrives, and the final : takes the words the
  // program adds and ignores them.
  WriteFile(board() + "/TAVRIMEX.CFG", "kill -TERM $PPID; sleep 20; :\n");
  const PipedResult run = Check();
  // 255 is the program's own exit code for a break; a process that SIGTERM had killed would have
  // no exit code at all.
  EXPECT_EQ(run.exit_code, 255) << run.errors;
  EXPECT_NE(run.errors.find("stopped by SIGTERM during the archiver's trial"), std::string::npos)
      << run.errors;
}

// A word that looks like an option and is none is refused on any day; a
// word like -x is a log's name, as ever.
TEST_F(CheckTest, AnUnknownOptionIsRefusedOnEveryDay) {
  options.args = {"--chek", log()};
  const PipedResult refused = test::RunPiped(TAVRIMEX_BINARY, options);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.errors.find("--chek: no such option"), std::string::npos) << refused.errors;
  // The same word fails under --check because there is no such log, but on the 15th a plain run
  // has nothing to roll over and only names the next date.
  options.args = {"-x"};
  const PipedResult log_name = test::RunPiped(TAVRIMEX_BINARY, options);
  EXPECT_EQ(log_name.exit_code, 0) << log_name.errors;
  EXPECT_NE(log_name.output.find("Next Rollover: 04-01-1995"), std::string::npos);
}

// However long line 1 is, the status rows hold it cut to its row and are
// never written over: the block's rows after a 1st are its own.
class LongCommandTest : public ::testing::Test {
 protected:
  // The log's only line is dated 02-28, so a run pinned to 03-01 finds nothing to keep and writes
  // a new log.
  LongCommandTest() {
    MakeDir(dir / "bin");
    ::symlink(TAVRIMEX_BINARY, (dir / "bin/tavrimex").c_str());
    WriteFile(dir / "CALLER1", "02-28-95 (23:10) caller\r\n");
    options.env = test::BaseEnvironment();
    options.env["PATH"] = dir / "bin" + ":/usr/bin:/bin";
    options.env["TZ"] = "UTC";
    options.cwd = dir.path();
    options.args = {"CALLER1"};
    pinned = test::PinClock(options.env, "1995-03-01 00:05:12");
  }
  void SetUp() override {
    if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  }
  ScratchDir dir;
  RunOptions options;
  bool pinned = false;
};

TEST_F(LongCommandTest, TheRowsShowItCutAndStayTheirOwn) {
  for (const std::size_t length : {70, 71, 72, 200, 255}) {
    SCOPED_TRACE(length);
    // The pass before has replaced the log and left its journal; both are reset so that each
    // length goes through a full roll-over.
    WriteFile(dir / "CALLER1", "02-28-95 (23:10) caller\r\n");
    std::filesystem::remove(dir / "TAVRIMEX.LCK");
    const std::string command = "true " + std::string(length - 5, 'q');
    WriteFile(dir / "bin/TAVRIMEX.CFG", command + "\n");
    const test::PtyResult run = test::RunInPty(TAVRIMEX_BINARY, options);
    ASSERT_EQ(run.exit_code, 0);
    test::VtScreen vt(options.rows);
    vt.Feed(run.output);
    EXPECT_EQ(vt.RowText(1), " Normal Program Termination!");
    EXPECT_EQ(vt.RowText(2), "");
    EXPECT_EQ(vt.RowText(3), " Tavrimex wrote a new CALLER1 file");
    EXPECT_EQ(vt.RowText(4), "");
    // Searches every row, because a command that was too long could have wrapped or been written
    // below the summary.
    for (int row = 1; row <= vt.rows(); ++row) {
      EXPECT_EQ(vt.RowText(row).find("qqq"), std::string::npos) << "row " << row;
    }
  }
}

TEST_F(LongCommandTest, AFailedLongCommandsMessageKeepsItsEnding) {
  const std::string ending = " had exit error. Check operation manually!";
  // The ending has 42 characters, so 213 + 42 = 255 is the last length that fits whole and 214 is
  // the first that must be cut. The log is not reset here, since a failed archiver leaves it
  // alone.
  for (const std::size_t length : {100, 213, 214, 255}) {
    SCOPED_TRACE(length);
    // The record is removed so that the search below finds this pass's message and not an earlier
    // one.
    std::filesystem::remove(dir / "bin/TAVRIMEX.ERR");
    const std::string command = "false " + std::string(length - 6, 'q');
    WriteFile(dir / "bin/TAVRIMEX.CFG", command + "\n");
    const PipedResult run = test::RunPiped(TAVRIMEX_BINARY, options);
    ASSERT_EQ(run.exit_code, 1);
    const std::string record = ReadFile(dir / "bin/TAVRIMEX.ERR");
    const std::size_t end = record.find(ending + "\r\n");
    ASSERT_NE(end, std::string::npos) << record;
    // Goes back from the ending to the line break before it and steps over its two characters,
    // which gives the start of the message's line.
    const std::size_t start = record.rfind("\r\n", end) + 2;
    const std::string message = record.substr(start, end + ending.size() - start);
    EXPECT_LE(message.size(), 255u);
    // The message begins with the whole command exactly when both fit into 255 characters: true
    // for 100 and 213, false for 214 and 255, where the command gives way and the ending stays.
    EXPECT_EQ(message.starts_with(command), length + ending.size() <= 255) << message;
    // On the screen too, its ending whole, and the title kept to its row.
    std::string flat;
    // The message may be broken over rows and padded with spaces. Dropping the line breaks and
    // then reducing each run of spaces to one turns "Check  operation", a break and " manually!"
    // into text that can be searched.
    for (char c : run.output) {
      if (c != '\r' && c != '\n') flat += c;
    }
    std::string squeezed;
    for (char c : flat) {
      if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
    }
    EXPECT_NE(squeezed.find("Check operation manually!"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace tavrimex
