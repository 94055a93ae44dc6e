/*
 * Gives the tests real files, locks and mounts to act on, and runs the program's sequence inside
 * the test process. The guard objects set up a condition in their constructor and undo it in their
 * destructor. TestRun joins a scratch folder, a fake host and the screen model into one Session; a
 * test sets the date and configuration, calls Run, then checks files and screen rows with the
 * helpers. RollOverFrom and CutOffRewrite drive the roll-over code itself, so that a test can
 * begin from a half-done state. A refused mount does not throw: the test has to ask mounted().
 */
#include "test_run.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "callerlog/copy_stage.h"
#include "callerlog/count_file.h"
#include "callerlog/folder_turn.h"
#include "callerlog/journal.h"
#include "callerlog/log_folder.h"
#include "callerlog/rollover.h"
#include "os/folder_lock.h"
#include "run/run_sequence.h"
#include "run/startup.h"

namespace tavrimex::test {

ScratchDir::ScratchDir() {
  std::string pattern = std::filesystem::temp_directory_path() / "tavrimex-test-XXXXXX";
  // mkdtemp replaces the X's inside the string's own buffer, so `pattern` holds the real name
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Folders a test made unreadable must be opened again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator enters a folder only on the next increment, so the mode has to be opened here,
    // before the walk moves on.
    if (it->is_directory(ec)) chmod(it->path().c_str(), 0755);
  }
  // The walk yields only what lies below the top folder, which therefore needs its own chmod. The
  // error code keeps remove_all from throwing out of a destructor.
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string FreshLogOfNode1() {
  return Lines({
      kStars,
      "       Schedualed Event ran at 03-01-95 00:05:12 Node 1",
      kStars,
      "03-01-95 (00:05) (1)  SYSOP (Local)",
      "      Minutes Used: 30",
      "03-01-95 (00:35) (1)  SYSOP Off Normally",
      kStars,
  });
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file sets only the failbit of `s`; str() still gives the empty string, so empty and
  // unreadable files stay distinct.
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself, so a link whose target is gone still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsPlainFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void MakeDir(const std::string& path) { std::filesystem::create_directories(path); }

void WriteScript(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
}

std::string ExampleConfig(const std::string& name) {
  const std::string source = TAVRIMEX_SOURCE_DIR;
  std::string config = ReadFile(source + "/examples/" + name + "/TAVRIMEX.CFG");
  const std::string installed = "/usr/lib/tavrimex/";
  // Only a path at the very start of the configuration is changed: "/usr/lib/tavrimex/X" becomes
  // the source folder plus "/archivers/X".
  if (config.starts_with(installed)) config.replace(0, installed.size(), source + "/archivers/");
  return config;
}

std::string RowText(const ScreenModel& screen, int row, int from, int to) {
  std::string text;
  // A row ends at the screen's last column: nothing is read beyond it.
  to = std::min(to, screen.columns());
  for (int c = from; c <= to; ++c) text += static_cast<char>(screen.At(c, row).glyph);
  return text;
}

namespace {

std::string TrimmedRight(std::string text) {
  // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::string RowTrimmed(const ScreenModel& screen, int row) {
  return TrimmedRight(RowText(screen, row));
}

std::string StatusRow(std::string_view text) {
  return TrimmedRight(" " + std::string(text.substr(0, ScreenModel::kColumns - 2)));
}

std::vector<std::string> WrappedRows(std::string_view text) {
  const std::size_t width = ScreenModel::kColumns;
  std::vector<std::string> rows;
  for (std::size_t at = 0;; at += width) {
    rows.push_back(TrimmedRight(std::string(text.substr(at, width))));
    // With 80 columns, 79 characters return after one row. 80 characters leave 80 - 0, not below
    // the width, so a second, empty row is added; substr at exactly the text's length is still
    // valid.
    if (text.size() - at < width) return rows;
  }
}

TinyDisk::TinyDisk(const std::string& path, const std::string& options) : path_(path) {
  MakeDir(path);
  mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TinyDisk::~TinyDisk() {
  // MNT_DETACH takes the mount out of the tree even while a file on it is still open.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

void TinyDisk::MakeReadOnly() {
  ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
}

void TinyDisk::Fill() {
  const int fd = ::open((path_ + "/FILL").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string chunk(512, 'f');
  // A write may be cut short at the end of the space; the loop goes on until nothing more is
  // accepted.
  while (::write(fd, chunk.data(), chunk.size()) > 0) {
  }
  ::close(fd);
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) : path_(path) {
  mounted_ = ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
  // Linux ignores the read-only flag on the first bind, so a remount has to set it. If that fails
  // the bind is undone, and mounted() is true only for a file that really is read-only.
  if (mounted_ &&
      ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    ::umount2(path.c_str(), MNT_DETACH);
    mounted_ = false;
  }
}

ReadOnlyFile::~ReadOnlyFile() {
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

LockHeldElsewhere::LockHeldElsewhere(const std::string& lock_file) {
  // One pipe each way: the holder says it holds, and waits to be let go.
  int ready[2], done[2];
  if (::pipe(ready) != 0 || ::pipe(done) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    FolderLock held;
    // The child reports either outcome, so the parent's read does not wait on a failed Acquire.
    const char word = held.Acquire(lock_file, std::chrono::hours(1), nullptr) == 0 ? 'x' : '!';
    ::write(ready[1], &word, 1);
    char c;
    ::read(done[0], &c, 1);
    ::_exit(0);  // the lock goes with the process
  }
  ::close(ready[1]);
  ::close(done[0]);
  done_ = done[1];
  char word = 0;
  // The parent has closed its write end, so a child that dies before reporting gives end of file
  // here instead of a hang.
  const bool held = ::read(ready[0], &word, 1) == 1 && word == 'x';
  ::close(ready[0]);
  if (!held) {
    // The destructor does not run for an object whose constructor throws, so the child is ended
    // and reaped here.
    Release();
    throw std::runtime_error("the other process did not take the lock");
  }
}

void LockHeldElsewhere::Release() {
  if (pid_ <= 0) return;
  ::write(done_, "x", 1);
  ::close(done_);
  ::waitpid(pid_, nullptr, 0);
  // Makes a second call, such as the destructor's after an explicit Release, do nothing.
  pid_ = -1;
}

std::string RollOverFrom(Session& session, const RunState& st, const CallerLog& log,
                         FolderLock& lock, bool from_archived, const std::string& archive_base) {
  const RolloverFiles files = FilesOf(session.platform, log);
  Journal journal(lock, session.platform);
  TakeTurnAndFinish(session, FactsOf(st), files, lock, journal);
  RolloverRecord record = OpenRollover(st, log, files, session.platform.ProcessId());
  // The opened record is altered in memory before RollOver sees it, so the archive step counts as
  // done under the given name. Without `from_archived`, `archive_base` is not used.
  if (from_archived) {
    record.step = RolloverStep::kArchived;
    record.archive = archive_base;
    record.count_file = CountFileStamp(session.platform, st.installation);
  }
  return RollOver(session, st, log, files, journal, lock, record);
}

void CutOffRewrite(Platform& platform, const std::string& folder, const std::string& log_name,
                   const std::string& original, const std::string& rolled, bool emptying) {
  WriteFile(folder + "/" + log_name, original);
  FolderLock lock;
  if (lock.Acquire(folder + "/TAVRIMEX.LCK", std::chrono::seconds(5), nullptr) != 0) {
    throw std::runtime_error("the folder's lock is not to be had");
  }
  Journal journal(lock, platform);
  journal.Load();
  RolloverRecord opened;
  opened.step = RolloverStep::kCountFileDeleted;
  opened.log = log_name;
  opened.date = {1995, 3, 1};
  opened.month = {1995, 3};
  opened.archive = "0295C001";
  CopyStage rewrite(platform, RolloverFiles::InFolder(folder, log_name), journal, opened);
  rewrite.StartCopy().Write(rolled);
  rewrite.PublishCopy(static_cast<std::int64_t>(original.size()));
  if (emptying) {
    // Copies the record that publishing left in the journal and changes its step alone, so the
    // other fields still match the published copy. This relies on the copy stage being open.
    RolloverRecord record = *journal.state().OpenCopyStage();
    record.step = RolloverStep::kEmptying;
    journal.Write(record);
  }
}

GoneWorkingFolder::GoneWorkingFolder(const std::string& parent)
    : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  const std::string gone = parent + "/gone";
  // The order matters: the old folder is opened before it is left, and the new one must be entered
  // before it is removed.
  if (previous_ < 0 || ::mkdir(gone.c_str(), 0700) != 0 || ::chdir(gone.c_str()) != 0 ||
      ::rmdir(gone.c_str()) != 0) {
    throw std::runtime_error("no working folder to remove");
  }
}

GoneWorkingFolder::~GoneWorkingFolder() {
  // A destructor cannot report failure by throwing, and going on would leave later tests in a
  // folder that no longer exists.
  if (::fchdir(previous_) != 0) std::abort();
  ::close(previous_);
}

TestRun::TestRun(std::uint8_t video_mode, int rows) : screen(rows, video_mode) {
  host.cwd = dir.path();
  host.env["PATH"] = "/usr/bin:/bin";
  host.env["COMSPEC"] = "/bin/sh";
  screen.SetBreakSource(&brk);
  // Built last, since it refers to the platform and the screen, which must be ready by then.
  session = std::make_unique<Session>(platform, screen);
}

int TestRun::Run(const std::vector<std::string>& arguments) {
  RunOutcome outcome = RunSequence(*session, CommandLine{program_path, arguments});
  // Replaces the lines of an earlier Run; the session, by contrast, is shared by successive runs.
  details = std::move(outcome.details);
  return outcome.exit_code;
}

void TestRun::SetDate(int year, int month, int day, int hour, int minute, int second) {
  // The last field becomes 0, whereas the host's initial time has 42 there.
  host.now = DateTime{year, month, day, hour, minute, second, 0};
}

void TestRun::InstallProgram(const std::string& config) {
  MakeDir(bin());
  WriteScript(bin() + "/tavrimex", "exit 0");
  WriteFile(bin() + "/TAVRIMEX.CFG", config);
  // The scratch bin/ comes first, so a bare "tavrimex" is found there before any installed one.
  host.env["PATH"] = bin() + ":/usr/bin:/bin";
}

}  // namespace tavrimex::test
