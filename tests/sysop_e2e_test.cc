// The built program as a sysop sets it up: a link to it beside TAVRIMEX.CFG
// in the board's folder, started the way cron and service managers start
// programs (by its path, from another working folder, with a bare
// environment and no terminal).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pty_run.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using testing::Exists;
using testing::MakeDir;
using testing::PipedResult;
using testing::ReadFile;
using testing::RunOptions;
using testing::ScratchDir;
using testing::WriteFile;

const std::string kStars(62, '*');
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
    pinned = testing::PinClock(options.env, "1995-03-01 00:05:12");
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

  PipedResult Run() { return testing::RunPiped(TAVRIMEX_BINARY, options); }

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
      {"found along PATH", "tavrimex", "/usr/bin:" + board() + ":/bin", ""},
      {"found along PATH through a linked folder", "tavrimex", bin_link + ":/usr/bin:/bin", ""},
  };
  MakeDir(dir / "home");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(log(), kLog);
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

}  // namespace
}  // namespace tavrimex
