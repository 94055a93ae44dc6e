// The built program given what sysops get wrong, set up as the manual page
// says (a link to the program beside TAVRIMEX.CFG in the board's folder,
// started by its path from another working folder, the date pinned to the
// 1st): for each bad input what the report shows, the exit code, the line
// on standard error, the TAVRIMEX.ERR record and the files left. One table
// a kind of input, one row an input.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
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

std::string Example(const std::string& name) {
  return ReadFile(std::string(TAVRIMEX_SOURCE_DIR) + "/examples/" + name + "/TAVRIMEX.CFG");
}

// What a row expects of a run.
struct Expected {
  int exit_code = 0;
  std::string shown;   // a text of the report on standard output ("": not looked at)
  std::string errors;  // all of standard error, "tavrimex: " lines
  // A text of the TAVRIMEX.ERR record and the folder it is in; "": no
  // TAVRIMEX.ERR anywhere the program could write one.
  std::string record;
  std::string record_folder;
  bool log_kept = true;  // the log as it was, else trimmed to the day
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
    const PipedResult run = test::RunPiped(TAVRIMEX_BINARY, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, want.exit_code) << run.output << run.errors;
    if (!want.shown.empty()) {
      EXPECT_NE(run.output.find(want.shown), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.errors, want.errors);
    for (const std::string& folder : {board(), elsewhere(), main()}) {
      const std::string path = folder + "/TAVRIMEX.ERR";
      if (want.record.empty() || folder != want.record_folder) {
        EXPECT_FALSE(Exists(path)) << path;
        continue;
      }
      const std::string record = Exists(path) ? ReadFile(path) : "";
      EXPECT_NE(record.find(want.record), std::string::npos) << record;
    }
    EXPECT_EQ(ReadFile(log()), want.log_kept ? kLog : kTrimmed);
    EXPECT_EQ(Exists(count_file()), want.log_kept);
    EXPECT_FALSE(Exists(main() + "/CALLER.$$$") &&
                 std::filesystem::is_regular_file(main() + "/CALLER.$$$"));
    return run;
  }

  ScratchDir dir;
  RunOptions options;
  bool pinned = false;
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
  const std::string refused = "tavrimex: node 1: the archiver exited with status 99\n";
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
           "node 1: the archiver exited with status 99", board()});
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
    const PipedResult first = test::RunPiped(TAVRIMEX_BINARY, options);
    ASSERT_EQ(first.exit_code, 0) << first.errors;
    const std::string node_a = main() + "/0295C000" + extension;
    const std::string before = ReadFile(node_a);
    WriteFile(main() + "/CALLERB", "02-28-95 (22:30) NODE B\r\n");
    options.args = {main() + "/CALLERB"};
    const PipedResult second = test::RunPiped(TAVRIMEX_BINARY, options);
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.errors,
              node_a + " holds lines not in " + main() +
                  "/CALLERB\ntavrimex: node 0: the archiver exited with status 99\n");
    EXPECT_EQ(ReadFile(node_a), before);
    EXPECT_EQ(ReadFile(main() + "/CALLERB"), "02-28-95 (22:30) NODE B\r\n");
    for (const char* f :
         {"/CALLERA", "/CALLERB", "/0295C000.gz", "/0295C000.xz", "/0295C000.tar"}) {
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
    WriteFile(log(), kLog);
    WriteFile(count_file(), "3\r\n");
    const std::string tools = dir / "tools";
    MakeDir(tools);
    for (const char* tool : {"sh", "rm"}) {
      ::symlink((std::string("/bin/") + tool).c_str(), (tools + "/" + tool).c_str());
    }
    options.env["PATH"] = tools;
    Check({1, "Program Aborted!",
           name + ": 1: " + name +
               ": not found\ntavrimex: node 1: the archiver exited with status 1\n",
           "node 1: the archiver exited with status 1", board()});
    options.env["PATH"] = "/usr/bin:/bin";
    EXPECT_FALSE(Exists(archive(extension)));
    EXPECT_FALSE(Exists(archive(extension + "~")));
    std::filesystem::remove(board() + "/TAVRIMEX.ERR");
  }
}

}  // namespace
}  // namespace tavrimex
