/*
 * Runs the path functions against real folders made in a scratch folder, since the choice among
 * names that differ only in case depends on what exists there. The tests of ToHostPath first make
 * the folders and files, then compare the whole host path. Those of the lexical functions mostly
 * need no files, as the text alone settles the result. The cases with several spellings need a
 * file system that tells case apart.
 */
#include "os/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_run.h"

namespace tavrimex {
namespace {

using test::MakeDir;
using test::ScratchDir;
using test::WriteFile;

TEST(DosPathTest, DriveLetterNeedsALetterAndAColon) {
  EXPECT_TRUE(HasDriveLetter("C:\\BBS\\CALLER1"));
  EXPECT_TRUE(HasDriveLetter("z:"));
  EXPECT_FALSE(HasDriveLetter("1:\\X"));
  EXPECT_FALSE(HasDriveLetter("C"));
  EXPECT_FALSE(HasDriveLetter("/C:/X"));
  EXPECT_FALSE(HasDriveLetter(""));
}

TEST(DosPathTest, UpperCaseTouchesOnlyAsciiLetters) {
  // The two bytes above 127 must come through unchanged, while the "z" after them is still raised.
  EXPECT_EQ(UpperCase("caller1.$$$ \x82\xe1z"), "CALLER1.$$$ \x82\xe1Z");
}

TEST(DosPathTest, ComponentsResolveIgnoringCase) {
  ScratchDir dir;
  MakeDir(dir / "bbs/Main");
  WriteFile(dir / "bbs/Main/caller1", "");
  // The path is absolute, so the working folder given, "/", plays no part.
  EXPECT_EQ(ToHostPath(dir.path() + "/BBS/MAIN/CALLER1", "/"), dir / "bbs/Main/caller1");
  // Both separators, doubled ones and a trailing one.
  EXPECT_EQ(ToHostPath(dir.path() + "\\BBS\\\\main\\Caller1\\", "/"), dir / "bbs/Main/caller1");
}

TEST(DosPathTest, ExactNameWinsElseFirstInByteOrder) {
  ScratchDir dir;
  for (const char* name : {"log", "LOG", "Log"}) WriteFile(dir / name, "");
  EXPECT_EQ(ToHostPath("Log", dir.path()), dir / "Log");
  EXPECT_EQ(ToHostPath("lOG", dir.path()), dir / "LOG");  // "LOG" < "Log" < "log"
}

TEST(DosPathTest, TheSpellingGivenIsTriedFirstThenTheExactNameThenAnyCase) {
  ScratchDir dir;
  // Three trees that differ only in case stand side by side, so each result shows which rule chose
  // the folder.
  for (const char* folder : {"bbs/main", "BBS/MAIN", "Bbs/Main"}) MakeDir(dir / folder);
  WriteFile(dir / "bbs/main/caller1", "");
  const std::string root = dir.path();
  const struct {
    const char* dos;
    const char* spelling;
    const char* host;
  } cases[] = {
      {"BBS/MAIN/CALLER1", "", "BBS/MAIN/CALLER1"},
      {"BBS/MAIN/CALLER1", "bbs/main/caller1", "bbs/main/caller1"},
      {"BBS/MAIN/CALLER.$$$", "bbs/main/caller1", "bbs/main/CALLER.$$$"},
      {"BBS/MAIN", "Bbs", "Bbs/Main"},         // only as far as it was spelled
      {"BBS/MAIN", "bBS/mAIN", "BBS/MAIN"},    // not there: the exact name
      {"BBS/OTHER", "bbs/main", "bbs/OTHER"},  // spelled up to where it parts
      {"BBS/MAIN", "/bbs/main", "BBS/MAIN"},   // absolute against relative
      {"BBS\\MAIN\\CALLER1", "bbs//main/", "bbs/main/caller1"},
  };
  for (const auto& c : cases) {
    // In the third case "CALLER.$$$" differs from "caller1", so only two components are shared:
    // the folders follow the spelling and the file name is kept as given. In the fourth only "Bbs"
    // is spelled, and "MAIN" then finds "Main" by ignoring case.
    EXPECT_EQ(ToHostPath(c.dos, root, c.spelling), dir / c.host) << c.dos << " " << c.spelling;
  }
  // "A" and "B" agree and "C" against "x" does not, so the count is 2 although the spelling goes
  // on.
  EXPECT_EQ(SpelledComponents("/A/B/C", "/a/b/x/y"), 2u);
  EXPECT_EQ(SpelledComponents("A/B", "/a/b"), 0u);
}

TEST(DosPathTest, AComponentThatMatchesNothingIsKeptAsSpelledWithTheRest) {
  ScratchDir dir;
  MakeDir(dir / "logs");
  // The folder is found as "logs" while the file, not there yet, keeps the capitals it was asked
  // for with.
  EXPECT_EQ(ToHostPath("LOGS/CALLER.$$$", dir.path()), dir / "logs/CALLER.$$$");
  MakeDir(dir / "logs/sub/deeper");
  // "NEW" does not exist, so "SUB" after it is not looked up either.
  EXPECT_EQ(ToHostPath("LOGS/NEW/SUB", dir.path()), dir / "logs/NEW/SUB");
}

TEST(DosPathTest, RelativePathsComeFromTheGivenFolderAndStayAbsolute) {
  ScratchDir dir;
  MakeDir(dir / "work/bin");
  EXPECT_EQ(ToHostPath("BIN", dir / "work"), dir / "work/bin");
  EXPECT_EQ(ToHostPath("BIN", dir / "work/"), dir / "work/bin");
  // The dots stay in the result, and "WORK" is looked up in the folder that "work/./.." leads to.
  EXPECT_EQ(ToHostPath(".\\..\\WORK\\BIN", dir / "work"), dir / "work/./../work/bin");
  // An empty path has no components, so the working folder comes back as it is.
  EXPECT_EQ(ToHostPath("", dir / "work"), dir / "work");
  EXPECT_EQ(ToHostPath("/", dir / "work"), "/");
}

TEST(DosPathTest, LongPathsAreNeverCut) {
  ScratchDir dir;
  std::string dos;
  std::string host = dir.path();
  for (int i = 0; i < 12; ++i) {
    const std::string name = "folder-with-a-long-name-" + std::to_string(i);
    host += "/" + name;
    dos += UpperCase(name) + "\\";
    MakeDir(host);
  }
  WriteFile(host + "/calls.sav", "");
  // Ten names of 25 characters and two of 26, each with its separator, make 314.
  ASSERT_GT(dos.size(), 255u);
  EXPECT_EQ(ToHostPath(dos + "CALLS.SAV", dir.path()), host + "/calls.sav");
  // The scratch folder's own path is cut from the host path before the comparison. The slash at
  // the end comes from the separator that closes the DOS path.
  EXPECT_EQ(FullPath(dos, "/"), "/" + UpperCase(host.substr(dir.path().size() + 1)) + "/");
}

TEST(DosPathTest, FullPathIsLexicalAbsoluteAndUpperCase) {
  const struct {
    const char* path;
    const char* cwd;
    const char* full;
  } cases[] = {
      {"tavrimex", "/home/bbs", "/HOME/BBS/TAVRIMEX"},
      {".\\bin\\..\\tavrimex", "/home/bbs", "/HOME/BBS/TAVRIMEX"},
      {"../../../etc/x", "/home/bbs", "/ETC/X"},
      {"/bbs//main/./", "/home", "/BBS/MAIN/"},
      {"..", "/", "/"},
      {"", "/home/bbs", "/HOME/BBS"},
      {"c:\\bbs\\..\\x", "/home", "C:/X"},
  };
  // From "/home/bbs" the third ".." finds nothing more to take away, which leaves "/ETC/X". The
  // drive letter in the last case makes the working folder count for nothing.
  for (const auto& c : cases) EXPECT_EQ(FullPath(c.path, c.cwd), c.full) << c.path;
}

TEST(DosPathTest, LexicalPathKeepsTheCase) {
  EXPECT_EQ(LexicalPath("./Bin/../opt/Tavrimex", "/home/Bbs"), "/home/Bbs/opt/Tavrimex");
  EXPECT_EQ(LexicalPath("/Opt/bbs/", "/x"), "/Opt/bbs/");
}

TEST(DosPathTest, FullPathLeavesSymbolicLinksAlone) {
  ScratchDir dir;
  MakeDir(dir / "real/inner");
  ASSERT_EQ(::symlink((dir / "real/inner").c_str(), (dir / "link").c_str()), 0);
  // Following the link would lead to "real/X"; by the text alone, ".." only takes "LINK" away
  // again.
  EXPECT_EQ(FullPath("LINK/../X", dir.path()), UpperCase(dir / "X"));
}

}  // namespace
}  // namespace tavrimex
