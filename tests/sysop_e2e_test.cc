// The built program as a sysop sets it up: a link to it beside TAVRIMEX.CFG
// in the board's folder, started the way cron and service managers start
// programs (by its path, from another working folder, with a bare
// environment and no terminal), and each archiver set-up of examples/ run
// end to end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pty_run.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::MakeDir;
using test::PipedResult;
using test::ReadFile;
using test::RunOptions;
using test::ScratchDir;
using test::WriteFile;

using test::kStars;
// A month of calls and the first of the next; a code page 437 byte and a
// line without its end show that the archive keeps the bytes as they are.
const std::string kLog =
    "02-27-95 (21:40) ALICE FROM M\x81NCHEN\r\n"
    "02-28-95 (23:58) BOB\r\n"
    "03-01-95 (00:02) CAROL\r\n"
    "03-01-95 (00:04) CAROL Off Normally";

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() {
    MakeDir(board() + "/main");
    MakeDir(dir / "elsewhere");
    ::symlink(TAVRIMEX_BINARY, program().c_str());
    WriteFile(board() + "/TAVRIMEX.CFG", "zip\n-q -j -T\n");
    WriteFile(log(), kLog);
    // What cron gives a job, less HOME: its programs must not need it.
    options.env = {{"PATH", "/usr/bin:/bin"}, {"SHELL", "/bin/sh"}, {"TZ", "UTC"}};
    pinned = test::PinClock(options.env, "1995-03-01 00:05:12");
    options.cwd = dir / "elsewhere";
    options.argv0 = program();
    options.args = {log()};
  }

  void SetUp() override {
    if (!pinned) GTEST_SKIP() << "libfaketime is not installed";
  }

  std::string board() const { return dir / "opt/bbs"; }
  std::string program() const { return board() + "/tavrimex"; }
  std::string log() const { return board() + "/main/CALLER1"; }
  std::string archive(const std::string& extension) const {
    return board() + "/main/0295C001" + extension;
  }

  PipedResult Run() { return test::RunPiped(TAVRIMEX_BINARY, options); }

  // Nothing went wrong: no error log anywhere the program could write one.
  void ExpectNoErrorLog() {
    for (const std::string& folder : {board(), dir / "elsewhere", dir / "home"}) {
      EXPECT_FALSE(Exists(folder + "/TAVRIMEX.ERR")) << folder;
    }
  }

  void ExpectTrimmed() {
    EXPECT_EQ(ReadFile(log()), kStars + "\r\n02-28-95 (23:58) BOB\r\n03-01-95 (00:02) CAROL\r\n" +
                                   "03-01-95 (00:04) CAROL Off Normally\r\n");
  }

  ScratchDir dir;
  RunOptions options;
  bool pinned = false;
};

TEST_F(BoardTest, StartedAsCronAndServicesStartItTheBoardRollsOver) {
  const std::string bin_link = dir / "bbs-link";
  ASSERT_EQ(::symlink(board().c_str(), bin_link.c_str()), 0);
  const struct {
    const char* what;
    std::string argv0, path, home;
  } cases[] = {
      {"by its absolute path", program(), "/usr/bin:/bin", ""},
      {"with HOME elsewhere", program(), "/usr/bin:/bin", dir / "home"},
      {"by a relative path", "../opt/bbs/tavrimex", "/usr/bin:/bin", ""},
      // Links are left as they are: the folder is the one the path names.
      {"through a linked folder", bin_link + "/tavrimex", "/usr/bin:/bin", ""},
      // After a folder without it, and before the system's folders, where
      // the package installs the program.
      {"found along PATH", "tavrimex", dir / "nothing:" + board() + ":/usr/bin:/bin", ""},
      {"found along PATH through a linked folder", "tavrimex", bin_link + ":/usr/bin:/bin", ""},
  };
  MakeDir(dir / "home");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(log(), kLog);
    // This month not yet rolled: the journal of the case before goes.
    std::filesystem::remove(board() + "/main/TAVRIMEX.LCK");
    std::filesystem::remove(archive(".zip"));
    options.argv0 = c.argv0;
    options.env["PATH"] = c.path;
    options.env.erase("HOME");
    if (!c.home.empty()) options.env["HOME"] = c.home;
    const PipedResult run = Run();
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("Normal Program Termination!"), std::string::npos);
    ExpectTrimmed();
    ExpectNoErrorLog();
  }
}

// An example set-up of examples/, and how the test unpacks its archive.
struct Example {
  const char* name;
  const char* extension;
  // Unpacks the archive $A, with whatever paths it stores, into the empty
  // folder $T.
  const char* unpack;
  // "tool word": a stand-in for the tool, first on PATH, that fails when
  // one of its arguments is the word (or always, without a word), so that
  // the set-up's own check of its archive fails. Empty when the check is
  // inside the archiver.
  const char* failing_check;
};

void PrintTo(const Example& example, std::ostream* out) { *out << example.name; }

class ExampleTest : public BoardTest, public ::testing::WithParamInterface<Example> {
 protected:
  ExampleTest() {
    const std::string config = test::ExampleConfig(GetParam().name);
    WriteFile(board() + "/TAVRIMEX.CFG", config);
  }

  std::string ArchiverError() {
    const std::string path = board() + "/TAVRIMEX.ERR";
    return Exists(path) ? ReadFile(path) : "";
  }
};

TEST_P(ExampleTest, TheArchiveHoldsTheWholeLogByItsName) {
  const PipedResult run = Run();
  ASSERT_EQ(run.exit_code, 0) << run.output << run.errors << ArchiverError();
  ExpectTrimmed();
  ExpectNoErrorLog();
  const std::string unpacked = dir / "unpacked";
  MakeDir(unpacked);
  const std::string command =
      "A='" + archive(GetParam().extension) + "'; T='" + unpacked + "'; " + GetParam().unpack;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(unpacked)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1);  // the log alone, not the folders of its path
  ASSERT_TRUE(Exists(unpacked + "/CALLER1"));
  EXPECT_EQ(ReadFile(unpacked + "/CALLER1"), kLog);
}

TEST_P(ExampleTest, AnArchiveThatCannotBeWrittenOrFailsItsCheckStopsTheRun) {
  // A folder where the archive should go: refused before the archiver,
  // which would write into it.
  MakeDir(archive(GetParam().extension));
  PipedResult run = Run();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(ReadFile(log()), kLog);
  EXPECT_NE(ArchiverError().find(archive(GetParam().extension) +
                                 " is a folder: the archiver would write through it"),
            std::string::npos)
      << ArchiverError();
  std::filesystem::remove(archive(GetParam().extension));

  const std::string check = GetParam().failing_check;
  if (check.empty()) return;
  const std::string tool = check.substr(0, check.find(' '));
  const std::string word =
      check.find(' ') == std::string::npos ? "" : check.substr(tool.size() + 1);
  MakeDir(dir / "failing");
  test::WriteScript(dir / "failing" + "/" + tool,
                    "for a; do [ -z '" + word + "' ] || [ \"$a\" = '" + word +
                        "' ] && exit 1; done\nexec /usr/bin/" + tool + " \"$@\"");
  options.env["PATH"] = dir / "failing" + ":/usr/bin:/bin";
  run = Run();
  EXPECT_EQ(run.exit_code, 1) << run.errors;
  EXPECT_EQ(ReadFile(log()), kLog);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleTest,
    ::testing::Values(Example{"zip", ".zip", "unzip -q \"$A\" -d \"$T\"", "unzip"},
                      Example{"7z", ".7z", "7z x -bd -y -o\"$T\" \"$A\" > /dev/null", "7z t"},
                      Example{"arj", ".arj", "arj x \"$A\" \"$T/\" -y > /dev/null", ""},
                      Example{"gzip", ".gz", "gzip -dc \"$A\" > \"$T/CALLER1\"", "gzip -dc"},
                      Example{"xz", ".xz", "xz -dc \"$A\" > \"$T/CALLER1\"", "xz -dc"},
                      Example{"tar", ".tar", "tar -xf \"$A\" -C \"$T\"", "tar -xOf"}),
    [](const ::testing::TestParamInfo<Example>& info) {
      return std::string("x") + info.param.name;  // names must not begin with a digit
    });

}  // namespace
}  // namespace tavrimex
