// What a user who may write the board's folder can plant there, met by the
// next ordinary run: the journal, CALLER.$$$, CALLER.$$~, the lock file and
// the archive's names are input. Each row checks the exit code, that every
// file outside the folder is as it was (a decoy with a marker line), and
// that no caller line is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "callerlog/journal.h"
#include "os/crc32c.h"
#include "pty_run.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::Exists;
using test::Lines;
using test::MakeDir;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

const std::string kLog = Lines({"02-28-95 (22:00) ANNA", "03-01-95 (00:01) BORIS"});
const std::string kDecoy = "a file outside the board: its marker line\n";
const std::string kPlanted = Lines({"03-01-95 (00:00) PLANTED LINE"});

std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

class PlantedTest : public ::testing::Test {
 public:
  PlantedTest() {
    MakeDir(dir / "bin");
    MakeDir(dir / "board");
    MakeDir(dir / "outside");
    ::symlink(TAVRIMEX_BINARY, (dir / "bin/tavrimex").c_str());
    // A copying archiver: the archive is the log byte for byte.
    test::WriteScript(dir / "bin/arch", "cp \"$2\" \"$1\"");
    WriteFile(dir / "bin/TAVRIMEX.CFG", dir / "bin/arch" + "\r\n\r\n");
    WriteFile(board() + "/CALLER1", kLog);
    WriteFile(decoy(), kDecoy);
    options.env = test::BaseEnvironment();
    options.env["PATH"] = dir / "bin" + ":/usr/bin:/bin";
    options.env["TZ"] = "UTC";
    options.cwd = dir.path();
    options.args = {board() + "/CALLER1"};
  }

  std::string board() const { return dir / "board"; }

  // The program and its folder for the board's own account to run: a copy
  // of the built program (which may lie where that account cannot reach).
  void BoardOfItsOwnUser() {
    ::chmod(dir.path().c_str(), 0755);
    std::filesystem::remove(dir / "bin/tavrimex");
    std::filesystem::copy_file(TAVRIMEX_BINARY, dir / "bin/tavrimex");
    ::chmod((dir / "bin/tavrimex").c_str(), 0755);
    options.as_nobody = true;
  }
  // Everything planted becomes the account's, as if it had planted it.
  void GiveToTheBoardsUser() const {
    for (const std::string& top : {dir / "bin", board(), dir / "outside"}) {
      ::lchown(top.c_str(), kNobody, kNobody);
      for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        ::lchown(entry.path().c_str(), kNobody, kNobody);
      }
    }
  }
  static constexpr uid_t kNobody = 65534;
  std::string decoy() const { return dir / "outside/DECOY"; }

  test::PipedResult Run(const char* when) {
    if (!test::PinClock(options.env, when)) return {};
    return test::RunPiped(dir / "bin/tavrimex", options);
  }

  // A record of the earlier form, as a journal copied in would hold, naming
  // `log` with `size` bytes whose start of `head` bytes is `head_text`.
  static std::string EarlierRecord(const std::string& log, std::int64_t size,
                                   const std::string& head_text, std::int64_t copy_size,
                                   std::uint32_t copy_crc, std::uint64_t inode) {
    std::string body = "Tavrimex roll-over journal record\nplanted\n";
    body += "stage: copied\nlog: " + log + "\nlog device: 1\nlog inode: " + std::to_string(inode) +
            "\nlog size: " + std::to_string(size) +
            "\nlog head length: " + std::to_string(head_text.size()) +
            "\nlog head crc32c: " + Hex(Crc32c::Of(head_text)) +
            "\ncopy size: " + std::to_string(copy_size) + "\ncopy crc32c: " + Hex(copy_crc) + "\n";
    return body + "check: " + Hex(Crc32c::Of(body)) + "\n";
  }

  ScratchDir dir;
  test::RunOptions options;
};

std::uint64_t InodeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(PlantedTest, NothingOutsideTheFolderIsWrittenWhateverIsPlanted) {
  const struct {
    const char* what;
    const char* when;
    std::function<void(PlantedTest&)> plant;
    int exit_code;
    const char* says;  // on standard error
  } rows[] = {
      {"a record naming a file outside through a link, with its size and head",
       "1995-03-02 00:05:12",
       [](PlantedTest& t) {
         std::filesystem::create_symlink(t.decoy(), t.board() + "/DECOY");
         WriteFile(t.board() + "/CALLER.$$$", kPlanted);
         WriteFile(t.board() + "/TAVRIMEX.LCK",
                   EarlierRecord(t.decoy(), std::int64_t(kDecoy.size()), kDecoy,
                                 std::int64_t(kPlanted.size()), Crc32c::Of(kPlanted),
                                 InodeOf(t.decoy())));
       },
       1, "DECOY is a symbolic link"},
      {"a record of an empty copy, CALLER.$$$ another name of a file outside",
       "1995-03-02 00:05:12",
       [](PlantedTest& t) {
         std::filesystem::create_hard_link(t.decoy(), t.board() + "/CALLER.$$$");
         WriteFile(t.board() + "/TAVRIMEX.LCK",
                   EarlierRecord(t.board() + "/CALLER1", std::int64_t(kLog.size()), kLog, 0,
                                 Crc32c::Of(""), InodeOf(t.board() + "/CALLER1")));
       },
       0, ""},
      {"a record naming another node's log, copied in from elsewhere", "1995-03-02 00:05:12",
       [](PlantedTest& t) {
         WriteFile(t.board() + "/CALLER2", kLog);
         WriteFile(t.board() + "/CALLER.$$$", kPlanted);
         WriteFile(t.board() + "/TAVRIMEX.LCK",
                   EarlierRecord("/elsewhere/CALLER2", std::int64_t(kLog.size()), kLog,
                                 std::int64_t(kPlanted.size()), Crc32c::Of(kPlanted), 12345));
       },
       1, "CALLER2 is not the file its record names"},
      {"the archive's name a link to a file outside", "1995-03-01 00:05:12",
       [](PlantedTest& t) { std::filesystem::create_symlink(t.decoy(), t.board() + "/0295C001"); },
       1, "0295C001 is a symbolic link"},
      {"the archive's name and an extension a dangling link", "1995-03-01 00:05:12",
       [](PlantedTest& t) {
         std::filesystem::create_symlink(t.dir / "outside/NEW", t.board() + "/0295c001.tar");
       },
       1, "0295c001.tar is a symbolic link"},
      {"a FIFO at the archive's name", "1995-03-01 00:05:12",
       [](PlantedTest& t) { ::mkfifo((t.board() + "/0295C001").c_str(), 0600); }, 1,
       "0295C001 is a FIFO"},
      {"the lock file another name of a file outside", "1995-03-01 00:05:12",
       [](PlantedTest& t) {
         std::filesystem::create_hard_link(t.decoy(), t.board() + "/TAVRIMEX.LCK");
       },
       5, "TAVRIMEX.LCK: has 2 links"},
      {"CALLER.$$$ and CALLER.$$~ links to a file outside", "1995-03-01 00:05:12",
       [](PlantedTest& t) {
         std::filesystem::create_symlink(t.decoy(), t.board() + "/CALLER.$$$");
         std::filesystem::create_symlink(t.decoy(), t.board() + "/CALLER.$$~");
       },
       0, ""},
  };
  // As root (root's board), and as the board's own account (its board,
  // and a file outside it may write, so that a write through would show).
  const bool root = ::geteuid() == 0;
  for (const bool as_board_user : {false, true}) {
    if (as_board_user && !root) continue;
    if (as_board_user) BoardOfItsOwnUser();
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (as_board_user ? ", as the board's user" : ", as root"));
      std::filesystem::remove_all(board());
      MakeDir(board());
      WriteFile(board() + "/CALLER1", kLog);
      WriteFile(decoy(), kDecoy);
      row.plant(*this);
      if (as_board_user) GiveToTheBoardsUser();
      const test::PipedResult run = Run(row.when);
      EXPECT_EQ(run.exit_code, row.exit_code) << run.errors;
      EXPECT_NE(run.errors.find(row.says), std::string::npos) << run.errors;
      EXPECT_EQ(ReadFile(decoy()), kDecoy) << "a file outside the board was written";
      EXPECT_FALSE(Exists(dir / "outside/NEW"));
      const std::string log = ReadFile(board() + "/CALLER1");
      EXPECT_EQ(log.find("PLANTED"), std::string::npos) << log;
      // Every caller line is still there, in the log or in its archive.
      const std::string archive =
          Exists(board() + "/0295C001") && std::filesystem::is_regular_file(board() + "/0295C001")
              ? ReadFile(board() + "/0295C001")
              : "";
      EXPECT_TRUE(log.find(kLog) != std::string::npos || archive == kLog) << log;
    }
  }
}

// A record whose numbers are out of their range is no record: the month's
// roll-over goes on as ever, and no planted line goes in front of the log.
TEST_F(PlantedTest, ARecordWithAbsurdNumbersIsNotRead) {
  for (const char* head : {"-5", "4611686018427387904"}) {
    SCOPED_TRACE(head);
    WriteFile(board() + "/CALLER1", kLog);
    std::filesystem::remove(board() + "/0295C001");
    WriteFile(board() + "/CALLER.$$$", kPlanted);
    std::string record = EarlierRecord(board() + "/CALLER1", std::int64_t(kLog.size()), kLog,
                                       std::int64_t(kPlanted.size()), Crc32c::Of(kPlanted),
                                       InodeOf(board() + "/CALLER1"));
    const std::string from = "log head length: " + std::to_string(kLog.size());
    record.replace(record.find(from), from.size(), std::string("log head length: ") + head);
    const std::string body = record.substr(0, record.rfind("check: "));
    WriteFile(board() + "/TAVRIMEX.LCK", body + "check: " + Hex(Crc32c::Of(body)) + "\n");
    const test::PipedResult run = Run("1995-03-01 00:05:12");
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(ReadFile(board() + "/0295C001"), kLog);
    EXPECT_EQ(ReadFile(board() + "/CALLER1"), Lines({test::kStars}) + kLog);
  }
}

// Run as root in a folder the board's account owns, the roll-over and its
// archiver act as that account: what the archiver writes is the account's,
// a file of root's elsewhere stays out of its reach, and the report says
// so. A folder of root's that everyone may write is refused.
TEST_F(PlantedTest, ARootRunActsAsTheFoldersOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ::chmod(dir.path().c_str(), 0755);
  const uid_t nobody = 65534;
  test::WriteScript(dir / "bin/arch",
                    "id -u > \"$1.who\"; id -ru >> \"$1.who\"\n"
                    "echo 'written by the archiver' >> '" +
                        decoy() + "' 2> /dev/null\ncp \"$2\" \"$1\"");
  WriteFile(decoy(), kDecoy);
  ::chmod(decoy().c_str(), 0644);
  // On the real clock (a clock faker's shared memory is root's, which the
  // archiver run as another account may not open): the journal says the
  // log was last rolled a year ago, so the run catches the month up today.
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  ::gmtime_r(&now, &today);
  const int year = today.tm_year + 1900, month = today.tm_mon + 1;
  char archive[32];
  std::snprintf(archive, sizeof archive, "%02d%02dC001", month == 1 ? 12 : month - 1,
                (month == 1 ? year - 1 : year) % 100);
  JournalState state;
  state.rolled["CALLER1"] = {year - 1, month};
  WriteFile(board() + "/TAVRIMEX.LCK", FormatJournal(state, 1, {year - 1, month, 1}, {}));
  for (const char* name : {"", "/CALLER1", "/TAVRIMEX.LCK"}) {
    ASSERT_EQ(::chown((board() + name).c_str(), nobody, nobody), 0) << name;
  }
  options.env.erase("LD_PRELOAD");
  const test::PipedResult run = test::RunPiped(dir / "bin/tavrimex", options);
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  const std::string base = board() + "/" + archive;
  EXPECT_EQ(ReadFile(base + ".who"), "65534\n65534\n");
  EXPECT_EQ(ReadFile(decoy()), kDecoy);
  EXPECT_EQ(ReadFile(base), kLog);
  EXPECT_TRUE(ReadFile(board() + "/CALLER1").starts_with(test::kStars));
  for (const std::string& name : {base, board() + "/CALLER1", board() + "/TAVRIMEX.LCK"}) {
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_uid, nobody) << name;
  }
  EXPECT_NE(run.output.find("The roll-over acts as the folder's owner: nobody (uid 65534)"),
            std::string::npos)
      << run.output;

  // Root's folder, everyone may write it: refused, nothing changed.
  std::filesystem::remove_all(board());
  MakeDir(board());
  ::chmod(board().c_str(), 01777);
  WriteFile(board() + "/CALLER1", kLog);
  const test::PipedResult refused = Run("1995-03-01 00:05:12");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.errors.find("is root's, and everyone may write it"), std::string::npos)
      << refused.errors;
  EXPECT_EQ(ReadFile(board() + "/CALLER1"), kLog);
  EXPECT_FALSE(Exists(board() + "/0295C001"));
}

// A log named as the copy's temporary name is never taken for a leftover
// copy: the roll-over stops before anything changes, the log whole.
TEST_F(PlantedTest, ALogNamedLikeTheTemporaryCopyIsNeverRemoved) {
  WriteFile(board() + "/CALLER.$$~", kLog);
  options.args = {board() + "/CALLER.$$~"};
  const test::PipedResult run = Run("1995-03-01 00:05:12");
  EXPECT_EQ(run.exit_code, 5) << run.errors;
  EXPECT_NE(run.errors.find("leads to the caller log itself"), std::string::npos) << run.errors;
  EXPECT_EQ(ReadFile(board() + "/CALLER.$$~"), kLog);
  EXPECT_FALSE(Exists(board() + "/0295C000"));
}

}  // namespace
}  // namespace tavrimex
