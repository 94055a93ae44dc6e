/*
 * Drives Platform against real files in a scratch folder, while a fake host supplies the working
 * folder, the environment and the free-space figure. Each test lays out its own tree, then asks
 * for names in DOS spelling or upper case and checks which on-disk path, error number or program
 * result comes back. The fixture is built anew for each test, so recorded calls, PATH and kept
 * spellings do not carry over.
 */
#include "os/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os/dos_path.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::FakeHost;
using test::MakeDir;
using test::ScratchDir;
using test::WriteFile;
using test::WriteScript;

// Remembers where free space and programs were asked for.
class RecordingHost : public FakeHost {
 public:
  std::vector<std::string> asked;
  std::int64_t FreeSpace(const std::string& host_path) override {
    asked.push_back(host_path);
    // A fixed figure, so a -1 in a test must come from Platform and not from the host.
    return 1234;
  }
};

class PlatformTest : public ::testing::Test {
 protected:
  // The body runs after `platform` is built, so the working folder set here reaches it only
  // because it asks the host later.
  PlatformTest() {
    host.cwd = dir / "cwd";
    MakeDir(host.cwd);
  }

  // The order of these three matters: `platform` is built on `host`, and the scratch folder,
  // declared first, is destroyed last.
  ScratchDir dir;
  RecordingHost host;
  Platform platform{host};
};

TEST_F(PlatformTest, FindFirstGivesFilesAndOnlyAskedForFolders) {
  MakeDir(dir / "cwd/logs/sub");
  WriteFile(dir / "cwd/logs/Caller1", "12345");
  // A pipe is neither file nor folder, so even the widest mask must not find it.
  ASSERT_EQ(::mkfifo((dir / "cwd/logs/pipe").c_str(), 0600), 0);
  const struct {
    const char* path;
    std::uint8_t mask;
    int error;
  } cases[] = {
      {"LOGS\\CALLER1", attr::kSearchAll, 0},
      {"LOGS/CALLER1", 0, 0},
      {"LOGS/SUB", attr::kSearchAll, 0},
      {"LOGS/SUB", attr::kSearchAll & ~attr::kDirectory, 18},
      {"LOGS/PIPE", attr::kSearchAll, 18},
      {"LOGS/CALLER2", attr::kSearchAll, 18},
      {"NOWHERE/CALLER1", attr::kSearchAll, 3},
      {"LOGS/CALLER1/X", attr::kSearchAll, 3},
      {"C:\\BBS\\CALLER1", attr::kSearchAll, 3},
  };
  // Error 18 means the folder was reached but holds no match; 3 means the folder part itself
  // fails: missing, a file in its place, or a drive letter. A mask of 0 still finds a plain file.
  for (const auto& c : cases) {
    EXPECT_EQ(platform.FindFirst(c.path, c.mask).error, c.error) << c.path;
  }
  const DirSearch found = platform.FindFirst("logs/caller1", attr::kSearchAll);
  ASSERT_EQ(found.error, 0);
  EXPECT_EQ(found.entry.name, "Caller1");
  EXPECT_EQ(found.entry.size, 5);
}

TEST_F(PlatformTest, SizesAreNotCutTo32Bits) {
  const std::string big = dir / "cwd/BIG";
  WriteFile(big, "");
  // This is 5368709127; its low 32 bits alone would read 1073741831.
  const std::int64_t size = (std::int64_t{5} << 30) + 7;
  if (::truncate(big.c_str(), size) != 0) GTEST_SKIP() << "no sparse files here";
  const DirSearch found = platform.FindFirst("BIG", attr::kSearchAll);
  ASSERT_EQ(found.error, 0);
  EXPECT_EQ(found.entry.size, size);
}

TEST_F(PlatformTest, FreeSpaceAsksTheNearestExistingFolder) {
  MakeDir(dir / "cwd/logs");
  WriteFile(dir / "cwd/logs/caller1", "");
  EXPECT_EQ(platform.FreeSpace("LOGS/CALLER1"), 1234);
  EXPECT_EQ(platform.FreeSpace("LOGS/NEW/DEEPER/CALLER1"), 1234);
  EXPECT_EQ(platform.FreeSpace("/NO-SUCH-FOLDER/CALLER1"), 1234);
  // A file leads to its folder, and missing levels are climbed until one exists: NEW/DEEPER ends
  // at logs, NO-SUCH-FOLDER at the root.
  EXPECT_EQ(host.asked, (std::vector<std::string>{dir / "cwd/logs", dir / "cwd/logs", "/"}));
  EXPECT_EQ(platform.FreeSpace("D:\\CALLER1"), -1);
  // Still three calls: the drive letter was answered without asking the host.
  EXPECT_EQ(host.asked.size(), 3u);
}

TEST_F(PlatformTest, SearchSelfLooksInTheCurrentFolderFirst) {
  MakeDir(dir / "bin");
  WriteScript(dir / "bin/tavrimex", "exit 0");
  host.env["PATH"] = dir / "bin";
  EXPECT_EQ(platform.SearchSelf(), dir / "bin/tavrimex");
  WriteFile(dir / "cwd/Tavrimex.Exe", "");
  // A match in the working folder comes back as a bare name in its on-disk spelling, ahead of
  // PATH.
  EXPECT_EQ(platform.SearchSelf(), "Tavrimex.Exe");
}

TEST_F(PlatformTest, SearchSelfSkipsOddPathEntriesAndKeepsTheirOrder) {
  for (const char* folder : {"a", "b", "c/TAVRIMEX", "d"}) MakeDir(dir / folder);
  WriteFile(dir / "plain", "");
  WriteFile(dir / "b/TAVRIMEX.EXE", "");
  WriteFile(dir / "b/tavrimex", "");
  WriteFile(dir / "b/TAVRIMEX", "");
  WriteFile(dir / "d/tavrimex.exe", "");
  // Empty entries, a file, a missing folder, a drive letter and a folder
  // holding only a folder of the name are all passed over.
  // (A list split at ":" makes "C:\NOWHERE" the entries "C" and "\NOWHERE",
  // a folder that must not exist: unlike /bin, where the package puts the
  // program.)
  host.env["PATH"] = "::" + (dir / "plain") + ";" + (dir / "missing") +
                     ";C:\\NOWHERE:" + (dir / "a") + ":" + (dir / "c") + ";;" + (dir / "d/") + ":" +
                     (dir / "b");
  // Folder d precedes b in the list, so b's three matches do not count, and d's trailing slash is
  // not doubled.
  EXPECT_EQ(platform.SearchSelf(), dir / "d/tavrimex.exe");

  host.env["PATH"] = (dir / "b") + ":" + (dir / "d");
  EXPECT_EQ(platform.SearchSelf(), dir / "b/TAVRIMEX");  // byte order: "TAVRIMEX" first
  ASSERT_EQ(::unlink((dir / "b/TAVRIMEX").c_str()), 0);
  // Upper case sorts before lower in byte order, so this beats the remaining "tavrimex".
  EXPECT_EQ(platform.SearchSelf(), dir / "b/TAVRIMEX.EXE");
}

TEST_F(PlatformTest, SearchSelfFollowsLinksAndFindsNothingWithoutAFile) {
  MakeDir(dir / "real");
  MakeDir(dir / "bin");
  WriteFile(dir / "real/tavrimex-1.0", "");
  ASSERT_EQ(::symlink((dir / "real/tavrimex-1.0").c_str(), (dir / "bin/tavrimex").c_str()), 0);
  host.env["PATH"] = dir / "bin";
  // The result is the link's own path, not its target, whose name would not match, as the next
  // search shows.
  EXPECT_EQ(platform.SearchSelf(), dir / "bin/tavrimex");
  host.env["PATH"] = dir / "real";
  EXPECT_EQ(platform.SearchSelf(), "");
  host.env.erase("PATH");
  EXPECT_EQ(platform.SearchSelf(), "");
}

TEST_F(PlatformTest, LocateSelfTakesAPathWithASlashAsItIsWithoutASearch) {
  MakeDir(dir / "bin");
  WriteFile(dir / "bin/tavrimex", "");
  host.env["PATH"] = dir / "bin";
  const struct {
    std::string started_as, self;
  } cases[] = {
      {"/opt/Bbs/./tavrimex", "/opt/Bbs/tavrimex"},  // need not exist: no search
      {"../Board/tavrimex", dir / "Board/tavrimex"},
      {"./tavrimex", dir / "cwd/tavrimex"},
      {"tavrimex", dir / "bin/tavrimex"},  // a bare name: searched for
      {"", dir / "bin/tavrimex"},
  };
  // A relative path is joined to the working folder and its dots are resolved: from cwd,
  // "../Board/tavrimex" becomes Board/tavrimex beside it.
  for (const auto& c : cases) EXPECT_EQ(platform.LocateSelf(c.started_as), c.self) << c.started_as;
  host.env["PATH"] = "../BIN";  // found along PATH: the folder as found, made absolute
  EXPECT_EQ(platform.LocateSelf("tavrimex"), dir / "bin/tavrimex");
}

TEST_F(PlatformTest, ToHostFollowsTheKeptSpellingThatCoversMost) {
  // Three folders that differ only in case make an upper-case path ambiguous; just the kept
  // spellings can settle it.
  for (const char* folder : {"bbs/main", "BBS/MAIN", "BBS/main"}) MakeDir(dir / folder);
  platform.KeepSpelling(dir / "bbs/");              // the program's own folder
  platform.KeepSpelling(dir / "BBS/main/caller1");  // an argument as typed
  EXPECT_EQ(platform.ToHost(UpperCase(dir / "bbs/TAVRIMEX.ERR")), dir / "bbs/TAVRIMEX.ERR");
  // The second kept spelling covers main as well as BBS, one folder more than the first, so it
  // wins here.
  EXPECT_EQ(platform.ToHost(UpperCase(dir / "bbs/main/CALLER.$$$")), dir / "BBS/main/CALLER.$$$");
  EXPECT_EQ(platform.ToHost("CALLER1"), dir / "cwd/CALLER1");
}

TEST_F(PlatformTest, RunProgramFindsTheProgramIgnoringCase) {
  MakeDir(dir / "cwd/tools");
  WriteScript(dir / "cwd/tools/arc", "echo \"$@\" > \"$1\"; exit 3");
  const ProgramResult ran = platform.RunProgram("TOOLS/ARC", {dir / "cwd/OUT", "two words"});
  EXPECT_EQ(ran.exit_word, 3);
  EXPECT_EQ(ran.service_error, 0);
  EXPECT_EQ(test::ReadFile(dir / "cwd/OUT"), dir / "cwd/OUT two words\n");

  for (const char* program : {"TOOLS/NONE", "C:\\COMMAND.COM"}) {
    const ProgramResult failed = platform.RunProgram(program, {});
    EXPECT_EQ(failed.exit_word, 0) << program;
    // An exit word of 0 also stands for a program that never started, so the service error must be
    // looked at first.
    EXPECT_EQ(failed.service_error, 2) << program;
  }
}

}  // namespace
}  // namespace tavrimex
