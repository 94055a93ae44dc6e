// The built program given what sysops get wrong, set up as the manual page
// says (a link to the program beside TAVRIMEX.CFG in the board's folder,
// started by its path from another working folder, the date pinned to the
// 1st): for each bad input what the report shows, the exit code, the line
// on standard error, the TAVRIMEX.ERR record and the files left. One table
// a kind of input, one row an input.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "os/dos_path.h"
#include "pty_run.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::kStars;
using test::MakeDir;
using test::PipedResult;
using test::ReadFile;
using test::RunOptions;
using test::ScratchDir;
using test::WriteFile;

const std::string kLog =
    "02-27-95 (21:40) ALICE\r\n"
    "02-28-95 (23:58) BOB\r\n"
    "03-01-95 (00:02) CAROL\r\n";
const std::string kTrimmed = kStars + "\r\n02-28-95 (23:58) BOB\r\n03-01-95 (00:02) CAROL\r\n";

std::string Example(const std::string& name) { return test::ExampleConfig(name); }

// What a row expects of a run.
struct Expected {
  int exit_code = 0;
  // A text of a row of the report on standard output ("": not looked at);
  // one longer than a row is looked for as the rows it takes.
  std::string shown = {};
  std::string errors = {};  // all of standard error, "tavrimex: " lines
  // A text of the TAVRIMEX.ERR record and the folder it is in; "": no
  // TAVRIMEX.ERR anywhere the program could write one.
  std::string record = {};
  std::string record_folder = {};
  bool log_kept = true;        // the log as it was, else trimmed to the day
  std::string log_after = {};  // when neither
};

class BadInput : public ::testing::Test {
 protected:
  BadInput() {
    MakeDir(main());
    MakeDir(elsewhere());
    ::symlink(TAVRIMEX_BINARY, program().c_str());
    WriteFile(board() + "/TAVRIMEX.CFG", Example("zip"));
    WriteFile(log(), kLog);
    WriteFile(count_file(), "3\r\n");
    options.env = {{"PATH", "/usr/bin:/bin"}, {"SHELL", "/bin/sh"}, {"TZ", "UTC"}};
    pinned = test::PinClock(options.env, "1995-03-01 00:05:12");
    options.cwd = elsewhere();
    options.argv0 = program();
    options.args = {log(), count_file()};
  }

  void SetUp() override {
    if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  }

  std::string board() const { return dir / "opt/bbs"; }
  std::string main() const { return board() + "/main"; }
  std::string elsewhere() const { return dir / "elsewhere"; }
  std::string program() const { return board() + "/tavrimex"; }
  std::string log() const { return main() + "/CALLER1"; }
  std::string count_file() const { return main() + "/CALLS.SAV"; }
  std::string archive(const std::string& extension) const {
    return main() + "/0295C001" + extension;
  }

  // Runs and compares everything a row expects; gives the run.
  PipedResult Check(const Expected& want) {
    const PipedResult run = test::RunPiped(program(), options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, want.exit_code) << run.output << run.errors;
    if (!want.shown.empty()) {
      std::string rows;
      for (const std::string& row : test::WrappedRows(want.shown)) {
        rows += (rows.empty() ? "" : "\n") + row;
      }
      EXPECT_NE(run.output.find(rows), std::string::npos) << run.output;
    }
    // Lines before the program's own are the archiver's.
    if (want.errors.empty()) {
      EXPECT_EQ(run.errors, "");
    } else {
      EXPECT_TRUE(run.errors.ends_with(want.errors)) << run.errors;
    }
    for (const std::string& folder : {board(), elsewhere(), main()}) {
      const std::string path = folder + "/TAVRIMEX.ERR";
      if (want.record.empty() || folder != want.record_folder) {
        EXPECT_FALSE(Exists(path)) << path;
        continue;
      }
      const std::string record = Exists(path) ? ReadFile(path) : "";
      EXPECT_NE(record.find(want.record), std::string::npos) << record;
    }
    EXPECT_EQ(ReadFile(log()), !want.log_after.empty() ? want.log_after
                               : want.log_kept         ? original
                                                       : kTrimmed);
    EXPECT_EQ(Exists(count_file()), want.log_kept);
    EXPECT_FALSE(Exists(main() + "/CALLER.$$$") &&
                 std::filesystem::is_regular_file(main() + "/CALLER.$$$"));
    return run;
  }

  // Whether the system refuses the run what a row needs of it.
  bool NeedsRoot() {
    if (::geteuid() == 0) return false;
    std::cerr << "skipped: the row needs root\n";
    return true;
  }

  // The board as a sysop gets it wrong.
  void FolderAtLockFile() { MakeDir(main() + "/TAVRIMEX.LCK"); }
  void FifoAtLockFile() { ::mkfifo((main() + "/TAVRIMEX.LCK").c_str(), 0600); }
  void FolderAtCopy() { MakeDir(main() + "/CALLER.$$$"); }
  void LogFolderMissing() { options.args = {board() + "/nowhere/CALLER1"}; }
  void LogIsAFolder() {
    MakeDir(main() + "/CALLER5");
    options.args = {main() + "/CALLER5"};
  }
  // The board's folders for the user nobody to read, the log's not to write.
  void BoardUnwritable() {
    for (std::string path = main(); path.size() > dir.path().size();
         path = path.substr(0, path.find_last_of('/'))) {
      ::chmod(path.c_str(), 0755);
    }
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(elsewhere().c_str(), 0777);
    ::chmod(main().c_str(), 0555);
    // The built program may lie where nobody cannot reach (a clone in a
    // folder of 0700): the board gets a copy of its own.
    std::filesystem::remove(program());
    std::filesystem::copy_file(TAVRIMEX_BINARY, program());
    ::chmod(program().c_str(), 0755);
    options.as_nobody = true;
  }
  void BoardReadOnly() { options.read_only_folder = main(); }
  // A log whose trimmed copy the limit on file sizes does not let through;
  // zip packs it into far less. (The count file goes before the copy is
  // made: none is named.)
  void FilesLimited() {
    options.args = {log()};
    original = "02-28-95 (23:58) BOB\r\n";
    for (int i = 0; i < 2000; ++i) original += "03-01-95 (00:02) THE SAME CALLER AGAIN\r\n";
    WriteFile(log(), original);
    options.file_size_limit = 16 * 1024;
  }

  ScratchDir dir;
  RunOptions options;
  bool pinned = false;
  std::string original = kLog;  // the log as the row wrote it
};

// A line of TAVRIMEX.CFG that would be cut is refused before anything
// changes; so is an empty first line; a byte-order mark is no part of it.
TEST_F(BadInput, Configuration) {
  const std::string cfg = board() + "/TAVRIMEX.CFG";
  const std::string home = UpperCase(board()) + "/";
  const struct {
    const char* what;
    std::string file;
    std::string problem;  // "": the run goes on
  } rows[] = {
      {"switches of 25 characters", "zip\n-9 -X -D -o -n .zip -j -T\n",
       "line 2 is longer than 24 characters"},
      {"an archiver line of 256 characters", "zip -q -j -T" + std::string(244, ' ') + "\n",
       "line 1 is longer than 255 characters"},
      {"an empty archiver line", "\n-q -j -T\n", "line 1 (the archiver) is empty"},
      {"a byte-order mark", "\xEF\xBB\xBFzip\n-q -j -T\n", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(cfg, row.file);
    WriteFile(log(), kLog);
    WriteFile(count_file(), "3\r\n");
    std::filesystem::remove(board() + "/TAVRIMEX.ERR");
    std::filesystem::remove(archive(".zip"));
    if (row.problem.empty()) {
      Check({0, "Normal Program Termination!", "", "", "", false});
      EXPECT_TRUE(Exists(archive(".zip")));
      continue;
    }
    const std::string detail = "node 1: " + cfg + ": " + row.problem;
    Check({1, home + "TAVRIMEX.CFG Error!", "tavrimex: " + detail + "\n",
           home + "TAVRIMEX.CFG " + row.problem + "!\r\n" + detail + "\r\n" + kStars, board()});
    EXPECT_FALSE(Exists(archive(".zip")));
  }
}

// An archive of the same name that holds other lines (another node's,
// whose log's name ends in no number, or another month's) is kept, and the
// run stops with the log untouched; a re-run over the log's own archive
// goes on; gzip and xz leave no empty archive when they are missing.
TEST_F(BadInput, ArchivesOfOneName) {
  const std::string other = dir / "other";
  MakeDir(other);
  // An archive `extension` of CALLER1 holding other lines, made by the tool.
  const std::map<std::string, std::string> make_other = {
      {".zip", "zip -q -j \"$A\" \"$F\""},
      {".7z", "7z a -bd -y \"$A\" \"$F\" > /dev/null"},
      {".arj", "arj a -y -e \"$A\" \"$F\" > /dev/null"},
  };
  const std::string refused =
      "tavrimex: node 1: the archiver exited with status 99; the next run of this node runs it "
      "again\n";
  for (const auto& [name, extension] :
       std::map<std::string, std::string>{{"zip", ".zip"}, {"7z", ".7z"}, {"arj", ".arj"}}) {
    SCOPED_TRACE(name + ", another month's archive");
    WriteFile(board() + "/TAVRIMEX.CFG", Example(name));
    WriteFile(other + "/CALLER1", "01-31-95 (23:00) JANUARY'S LAST\r\n");
    const std::string made =
        "A='" + archive(extension) + "'; F='" + other + "/CALLER1'; " + make_other.at(extension);
    ASSERT_EQ(std::system(made.c_str()), 0) << made;
    const std::string before = ReadFile(archive(extension));
    // The set-up's script says why on standard error too.
    Check({1, "Program Aborted!",
           archive(extension) + " holds lines not in " + log() + "\n" + refused,
           "node 1: the archiver exited with status 99; the next run of this node runs it again",
           board()});
    EXPECT_EQ(ReadFile(archive(extension)), before);
    std::filesystem::remove(board() + "/TAVRIMEX.ERR");
  }
  // Node 0 twice: CALLERA rolls over, CALLERB finds its archive.
  for (const auto& [name, extension] :
       std::map<std::string, std::string>{{"gzip", ".gz"}, {"xz", ".xz"}, {"tar", ".tar"}}) {
    SCOPED_TRACE(name + ", another node's archive");
    WriteFile(board() + "/TAVRIMEX.CFG", Example(name));
    WriteFile(main() + "/CALLERA", "02-28-95 (22:00) NODE A\r\n");
    options.args = {main() + "/CALLERA"};
    const PipedResult first = test::RunPiped(program(), options);
    ASSERT_EQ(first.exit_code, 0) << first.errors;
    const std::string node_a = main() + "/0295C000" + extension;
    const std::string before = ReadFile(node_a);
    WriteFile(main() + "/CALLERB", "02-28-95 (22:30) NODE B\r\n");
    options.args = {main() + "/CALLERB"};
    const PipedResult second = test::RunPiped(program(), options);
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.errors, node_a + " holds lines not in " + main() +
                                 "/CALLERB\ntavrimex: node 0: the archiver exited with status 99; "
                                 "the next run of this node runs it again\n");
    EXPECT_EQ(ReadFile(node_a), before);
    EXPECT_EQ(ReadFile(main() + "/CALLERB"), "02-28-95 (22:30) NODE B\r\n");
    for (const char* f : {"/CALLERA", "/CALLERB", "/0295C000.gz", "/0295C000.xz", "/0295C000.tar",
                          "/TAVRIMEX.LCK"}) {
      std::filesystem::remove(main() + f);
    }
    std::filesystem::remove(board() + "/TAVRIMEX.ERR");
  }
  options.args = {log(), count_file()};
  {
    SCOPED_TRACE("gzip, a run again over the log's own archive, cut off before its trim");
    WriteFile(board() + "/TAVRIMEX.CFG", Example("gzip"));
    WriteFile(other + "/START", kLog.substr(0, 24));  // the log's first line
    ASSERT_EQ(std::system(("gzip -c '" + other + "/START' > '" + archive(".gz") + "'").c_str()), 0);
    Check({0, "Normal Program Termination!", "", "", "", false});
    ASSERT_EQ(std::system(("gzip -dc '" + archive(".gz") + "' > '" + other + "/OUT'").c_str()), 0);
    EXPECT_EQ(ReadFile(other + "/OUT"), kLog) << "the archive holds the whole log";
    std::filesystem::remove(archive(".gz"));
  }
  for (const auto& [name, extension] :
       std::map<std::string, std::string>{{"gzip", ".gz"}, {"xz", ".xz"}}) {
    SCOPED_TRACE(name + " missing");
    WriteFile(board() + "/TAVRIMEX.CFG", Example(name));
    // A board of its own: this month's roll-over not yet made.
    std::filesystem::remove(main() + "/TAVRIMEX.LCK");
    WriteFile(log(), kLog);
    WriteFile(count_file(), "3\r\n");
    const std::string tools = dir / "tools";
    MakeDir(tools);
    // Every tool of the set-up's script but the archiver itself.
    for (const char* tool : {"sh", "rm", "wc", "head", "tee", "cmp", "mv"}) {
      ::symlink((std::string("/usr/bin/") + tool).c_str(), (tools + "/" + tool).c_str());
    }
    options.env["PATH"] = tools;
    Check({1, "Program Aborted!",
           ": not found\ntavrimex: node 1: the archiver exited with status 1; the next run of "
           "this node runs it again\n",
           "node 1: the archiver exited with status 1; the next run of this node runs it again",
           board()});
    options.env["PATH"] = "/usr/bin:/bin";
    EXPECT_FALSE(Exists(archive(extension)));
    EXPECT_FALSE(Exists(archive(extension + ".tmp")));
    std::filesystem::remove(board() + "/TAVRIMEX.ERR");
  }
}

// A failure says which node failed, what and where: on standard error once
// the screen is restored, and as a line of the record, beside the screens
// as the board's tools always showed them.
TEST_F(BadInput, FailuresSayWhatFailedAndWhere) {
  struct Row {
    const char* what;
    std::function<bool()> prepare;  // false: the row cannot run here
    int exit_code;
    std::string detail;  // after "tavrimex: "
  };
  const Row rows[] = {
      {"a folder where TAVRIMEX.LCK should be", [this] { return FolderAtLockFile(), true; }, 5,
       "node 1: " + main() + "/TAVRIMEX.LCK: Is a directory"},
      {"a FIFO where TAVRIMEX.LCK should be", [this] { return FifoAtLockFile(), true; }, 5,
       "node 1: " + main() + "/TAVRIMEX.LCK: not a regular file"},
      {"a folder where CALLER.$$$ should be", [this] { return FolderAtCopy(), true; }, 5,
       "node 1: " + main() + "/CALLER.$$$: Is a directory"},
      {"the log's folder missing", [this] { return LogFolderMissing(), true; }, 3,
       "node 1: " + board() + "/nowhere/CALLER1: No such file or directory"},
      {"the log a folder", [this] { return LogIsAFolder(), true; }, 5,
       "node 5: " + main() + "/CALLER5: Is a directory"},
      {"a board its user may not write",
       [this] { return !NeedsRoot() && (BoardUnwritable(), true); }, 5,
       "node 1: " + main() + "/TAVRIMEX.LCK: Permission denied"},
      {"a board mounted read-only", [this] { return !NeedsRoot() && (BoardReadOnly(), true); }, 150,
       "node 1: " + main() + "/TAVRIMEX.LCK: Read-only file system"},
      {"a file that cannot grow", [this] { return FilesLimited(), true; }, 101,
       "node 1: " + main() + "/CALLER.$$~: File too large"},
  };
  const RunOptions as_set_up = options;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (!row.prepare()) continue;
    // The report as ever; what failed after it, and in the record.
    const std::string code = std::to_string(row.exit_code);
    Check({row.exit_code, " Error: " + code, "tavrimex: " + row.detail + "\n",
           "Program Error: " + code + "\r\n" + row.detail + "\r\n", elsewhere()});
    // Each row on the board as it was set up.
    std::filesystem::remove_all(main());
    ::chmod(elsewhere().c_str(), 0755);
    std::filesystem::remove(elsewhere() + "/TAVRIMEX.ERR");
    MakeDir(main());
    original = kLog;
    WriteFile(log(), kLog);
    WriteFile(count_file(), "3\r\n");
    options = as_set_up;
  }
}

// The archiver's failure: its exit status, and for an empty archive that a
// cut-off archiver left, what to do.
TEST_F(BadInput, ArchiverFailuresSayTheExitStatus) {
  {
    SCOPED_TRACE("an archiver that exits with 12");
    WriteFile(board() + "/TAVRIMEX.CFG", "sh -c 'exit 12'\n");
    const std::string detail =
        "node 1: the archiver exited with status 12; the next run of this node runs it again";
    Check({1, "sh -c 'exit 12' had exit error. Check operation manually!",
           "tavrimex: " + detail + "\n", "manually!\r\n" + detail + "\r\n" + kStars, board()});
  }
  std::filesystem::remove(board() + "/TAVRIMEX.ERR");
  WriteFile(board() + "/TAVRIMEX.CFG", Example("zip"));
  {
    SCOPED_TRACE("an empty archive left by a zip that was killed");
    WriteFile(archive(".zip"), "");
    const std::string detail =
        "node 1: the archiver exited with status 3; " + archive(".zip") +
        " is empty: remove it and run again; the next run of this node runs it again";
    Check({1, "Program Aborted!", "tavrimex: " + detail + "\n", detail + "\r\n" + kStars, board()});
  }
}

// Found along PATH in a folder that holds no TAVRIMEX.CFG (a system folder,
// where the package puts the program), the program writes nothing there.
TEST_F(BadInput, NoRecordInAFolderWithoutTavrimexCfg) {
  const std::string system_bin = dir / "usr/bin";
  MakeDir(system_bin);
  ::symlink(TAVRIMEX_BINARY, (system_bin + "/tavrimex").c_str());
  options.argv0 = "tavrimex";
  options.env["PATH"] = system_bin + ":/usr/bin:/bin";
  const std::string detail = "node 1: " + system_bin + "/TAVRIMEX.CFG: No such file or directory";
  Check({1, "Error Opening " + UpperCase(system_bin) + "/TAVRIMEX.CFG. File not found!",
         "tavrimex: " + detail + "\n", "File not found!\r\n" + detail + "\r\n", elsewhere()});
  EXPECT_FALSE(Exists(system_bin + "/TAVRIMEX.ERR"));
}

// The options people type answer on any day, with nothing recorded.
TEST_F(BadInput, HelpAndVersionOnAnyDay) {
  for (const char* day : {"1995-03-01 00:05:12", "1995-03-14 12:00:00"}) {
    test::PinClock(options.env, day);
    for (const char* option : {"--help", "-h", "--version"}) {
      SCOPED_TRACE(std::string(option) + " on " + day);
      options.args = {option};
      const bool version = std::string(option) == "--version";
      const PipedResult run =
          Check({.exit_code = 0, .shown = version ? "tavrimex 3.2" : "Syntax: TAVRIMEX"});
      if (version) {
        EXPECT_EQ(run.output, "tavrimex 3.2\n");
      }
    }
  }
}

// A log touched by POSIX tools, its lines ended by LF alone, keeps its
// day's lines, each with its own line end; the archive holds it whole.
TEST_F(BadInput, LogWithLfLineEnds) {
  original =
      "02-27-95 (21:40) ALICE\n02-28-95 (23:58) BOB\n03-01-95 (00:02) CAROL\r\n"
      "03-01-95 (00:04) DAVE\n";
  WriteFile(log(), original);
  Check({0, "Tavrimex updated CALLER1 file", "", "", "", false,
         kStars + "\r\n02-28-95 (23:58) BOB\n03-01-95 (00:02) CAROL\r\n03-01-95 (00:04) DAVE\n"});
  const std::string unpacked = dir / "unpacked";
  ASSERT_EQ(std::system(("unzip -p '" + archive(".zip") + "' > '" + unpacked + "'").c_str()), 0);
  EXPECT_EQ(ReadFile(unpacked), original);
}

// The manual page's EXIT STATUS, as a code to its paragraph's words, the
// macros' names and roff's escapes for "-" and "\\" taken away.
std::map<int, std::string> ManualExitStatuses() {
  const std::string page = ReadFile(std::string(TAVRIMEX_SOURCE_DIR) + "/doc/tavrimex.1");
  const std::size_t start = page.find(".SH EXIT STATUS");
  const std::string section = page.substr(start, page.find("\n.SH ", start + 1) - start);
  std::map<int, std::string> statuses;
  std::vector<int> codes;
  std::string text;
  const auto flush = [&] {
    for (int code : codes) statuses[code] += text;
    codes.clear();
    text.clear();
  };
  std::size_t at = 0;
  bool codes_next = false;
  while (at < section.size()) {
    std::string line = section.substr(at, section.find('\n', at) - at);
    at += line.size() + 1;
    if (line == ".TP" || line == ".PP") {
      flush();
      codes_next = line == ".TP";
      continue;
    }
    if (line.starts_with(".")) {
      const std::size_t space = line.find(' ');
      line = space == std::string::npos ? "" : line.substr(space + 1);
    }
    for (std::size_t e; (e = line.find("\\-")) != std::string::npos;) line.replace(e, 2, "-");
    for (std::size_t e; (e = line.find("\\e")) != std::string::npos;) line.replace(e, 2, "\\");
    if (codes_next) {
      for (std::size_t p = 0; p < line.size();) {
        const std::size_t end = std::min(line.find(' ', p + 1), line.size());
        if (const std::string word = line.substr(p, end - p);
            word.find_first_not_of(" ") != std::string::npos) {
          codes.push_back(std::stoi(word));
        }
        p = end;
      }
      codes_next = false;
      continue;
    }
    text += line + " ";
  }
  flush();
  return statuses;
}

// Each case the manual page lists under an exit status, run: the program
// ends with that status.
TEST_F(BadInput, TheManualPagesExitStatusesAreWhatTheProgramGives) {
  const std::map<int, std::string> manual = ManualExitStatuses();
  struct Row {
    int code;
    const char* words;  // as the manual page lists the case under its code
    std::function<bool()> prepare;
  };
  const Row rows[] = {
      {0, "the roll-over is done", [] { return true; }},
      {0, "it is not the first of the month",
       [this] { return test::PinClock(options.env, "1995-03-02 00:05:12"); }},
      {0, "the help or the version was asked for",
       [this] { return options.args = {"--version"}, true; }},
      {1, "no caller log named", [this] { return options.args.clear(), true; }},
      {1, "a caller log that does not exist in a folder that does",
       [this] { return options.args = {main() + "/CALLER7"}, true; }},
      {1, "a line of TAVRIMEX.CFG longer than its limit",
       [this] {
         return WriteFile(board() + "/TAVRIMEX.CFG", "zip\n" + std::string(25, 'q')), true;
       }},
      {3, "a folder of the caller log's path does not exist",
       [this] { return LogFolderMissing(), true; }},
      {5, "the caller log is a folder", [this] { return LogIsAFolder(), true; }},
      {5, "a folder or a FIFO where TAVRIMEX.LCK or CALLER.$$$ must be",
       [this] { return FifoAtLockFile(), true; }},
      {5, "a folder the program may not write in",
       [this] { return !NeedsRoot() && (BoardUnwritable(), true); }},
      {101, "a limit on file sizes is reached", [this] { return FilesLimited(), true; }},
      {150, "the log's folder is on a file system mounted read-only",
       [this] { return !NeedsRoot() && (BoardReadOnly(), true); }},
  };
  const RunOptions as_set_up = options;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words);
    ASSERT_TRUE(manual.count(row.code)) << "the manual page lists no " << row.code;
    EXPECT_NE(manual.at(row.code).find(row.words), std::string::npos) << manual.at(row.code);
    if (!row.prepare()) continue;
    const PipedResult run = test::RunPiped(program(), options);
    EXPECT_EQ(run.exit_code, row.code) << run.output << run.errors;
    std::filesystem::remove_all(main());
    ::chmod(elsewhere().c_str(), 0755);
    MakeDir(main());
    WriteFile(log(), kLog);
    WriteFile(board() + "/TAVRIMEX.CFG", Example("zip"));
    options = as_set_up;
  }
  // A user break, in a terminal: Ctrl-C while the run waits for the
  // terminal's answer.
  EXPECT_NE(manual.at(255).find("a user break: Ctrl-C"), std::string::npos);
  options.env["TERM"] = "xterm";
  options.cursor_answer.reset();
  options.answer_attributes = false;
  options.typing = {{"\x1b[6n", "\x03", 100}};
  EXPECT_EQ(test::RunInPty(TAVRIMEX_BINARY, options).exit_code, 255);
}

}  // namespace
}  // namespace tavrimex
