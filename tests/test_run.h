#pragma once

// In-process runs for the tests: a fixed clock, a pinned environment, a real
// scratch folder as the working folder and the screen model in place of the
// terminal.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "callerlog/caller_log.h"
#include "callerlog/run_state.h"
#include "failure/session.h"
#include "os/folder_lock.h"
#include "os/platform.h"
#include "os/posix_host.h"
#include "os/run_end.h"
#include "screen/screen.h"

namespace tavrimex::test {

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // `relative` below the folder.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

class FakeHost : public PosixHost {
 public:
  DateTime now{1995, 3, 1, 0, 5, 12, 42};
  std::map<std::string, std::string> env;
  std::string cwd;
  std::optional<std::int64_t> free_space;  // the real figure when unset

  DateTime Now() override { return now; }
  std::string GetEnv(const std::string& name) override {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  }
  std::string CurrentDir() override { return cwd; }
  std::int64_t FreeSpace(const std::string& host_path) override {
    return free_space ? *free_space : PosixHost::FreeSpace(host_path);
  }
};

// A break that a test raises by setting `pending`, made by `signal` (0:
// none known).
class FakeBreak : public BreakSource {
 public:
  bool pending = false;
  int signal = 0;
  int discarded = 0;
  bool TakeBreak() override { return std::exchange(pending, false); }
  int TakenSignal() const override { return signal; }
  void DiscardTypeAhead() override { ++discarded; }
};

// Holds files of this process below `bytes` while it lives; writes beyond
// fail with EFBIG (101).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_;
  void (*old_handler_)(int);
};

// What an operation that may end the run did: the exit code it ended the
// run with, or kReturned when it returned.
inline constexpr int kReturned = -1;
template <typename Op>
int ExitCodeOf(Op&& op) {
  try {
    op();
  } catch (const RunEnd& end) {
    return end.exit_code;
  }
  return kReturned;
}

// The lines as a text file of the board holds them, each ended by CR LF.
std::string Lines(const std::vector<std::string>& lines);

// The separator line of the caller log's records.
inline const std::string kStars(62, '*');
// The fresh log that a roll-over of node 1 at 1995-03-01 00:05:12 writes.
std::string FreshLogOfNode1();

// Files: whole contents as bytes.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// True when the entry itself is a regular file (not a link).
bool IsPlainFile(const std::string& path);
void MakeDir(const std::string& path);
// Writes an executable shell script.
void WriteScript(const std::string& path, const std::string& body);

// The TAVRIMEX.CFG of the example set-up `name` (examples/NAME/), its
// archive guard named where the sources keep it (archivers/) instead of
// where the package installs it.
std::string ExampleConfig(const std::string& name);

// The text of a screen row, columns 1 to 80 (or `from` to `to`).
std::string RowText(const ScreenModel& screen, int row, int from = 1, int to = 80);
// The row without trailing blanks.
std::string RowTrimmed(const ScreenModel& screen, int row);
// A status screen row that holds `text` from column 2, as RowTrimmed gives
// it back: the status screen cuts its rows after column 79, so that the
// last column, which would move the cursor on, stays blank.
std::string StatusRow(std::string_view text);
// The rows a line of `text` takes on the screen, written from column 1: it
// goes on at column 1 of the next row after column 80, and its line end
// after a full row leaves an empty row. Each row is as RowTrimmed and the
// plain report give it back. A text shorter than a row takes one row
// wherever it starts (a centred one too).
std::vector<std::string> WrappedRows(std::string_view text);

// A small file system of its own, when this machine lets the tests mount
// one (and is gone with the object).
class TinyDisk {
 public:
  TinyDisk(const std::string& path, const std::string& options);
  ~TinyDisk();
  TinyDisk(const TinyDisk&) = delete;
  TinyDisk& operator=(const TinyDisk&) = delete;
  bool mounted() const { return mounted_; }
  void MakeReadOnly();
  // Fills the disk up to its last byte.
  void Fill();

 private:
  std::string path_;
  bool mounted_ = false;
};

// The file `path` made read-only where it is, by a read-only bind mount over
// it, when this machine lets the tests mount; the folder stays writable.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// The process stands in a working folder that is gone (made under
// `parent`, entered and removed) while this lives; the folder it stood in
// before comes back when it goes.
class GoneWorkingFolder {
 public:
  explicit GoneWorkingFolder(const std::string& parent);
  ~GoneWorkingFolder();
  GoneWorkingFolder(const GoneWorkingFolder&) = delete;
  GoneWorkingFolder& operator=(const GoneWorkingFolder&) = delete;

 private:
  int previous_ = -1;  // the folder stood in before, open
};

// The lock of `lock_file` held by another process, from construction until
// Release or the object goes: the process that a run waiting for it meets.
class LockHeldElsewhere {
 public:
  explicit LockHeldElsewhere(const std::string& lock_file);
  ~LockHeldElsewhere() { Release(); }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
  pid_t pid() const { return pid_; }
  // The process lets the lock go and ends; waits for it.
  void Release();

 private:
  pid_t pid_ = -1;
  int done_ = -1;  // the holder reads its end of this pipe until told
};

// The roll-over of `log` as a run that holds its folder's turn in `lock`
// makes it, from its first step (the archiver too) or, with `from_archived`,
// from the archive named `archive_base` made on: the count file, then the
// new log. Gives the run's summary.
std::string RollOverFrom(Session& session, const RunState& st, const CallerLog& log,
                         FolderLock& lock, bool from_archived,
                         const std::string& archive_base = "0295C001");

// Leaves the folder `folder` as the rewrite of its log `log_name`, holding
// `original`, is left when cut off right after the copy of `rolled` was
// published; with `emptying`, once its record says the log is being
// emptied. Made by the rewrite itself.
void CutOffRewrite(Platform& platform, const std::string& folder, const std::string& log_name,
                   const std::string& original, const std::string& rolled, bool emptying);

// One run in process: scratch folders for the working folder, a fixed clock
// (1 March 1995, 00:05:12), the screen model of 25 rows with the cursor on
// row `start_row`.
class TestRun {
 public:
  explicit TestRun(std::uint8_t video_mode = ScreenModel::kColorMode, int rows = 25);

  ScratchDir dir;
  FakeHost host;
  Platform platform{host};
  Screen screen;
  FakeBreak brk;
  RunState run_state;
  // The caller log handed to the phases a test runs after the head scan.
  CallerLog caller_log;
  std::unique_ptr<Session> session;

  RunState& state() { return run_state; }
  // How the program is started, argv[0]; empty: by a bare name.
  std::string program_path;
  // Runs the whole sequence with these arguments; gives the exit code, and
  // keeps the lines for standard error in `details`.
  int Run(const std::vector<std::string>& arguments);
  std::vector<std::string> details;
  void SetDate(int year, int month, int day, int hour = 0, int minute = 5, int second = 12);
  // A board in the scratch folder: the program file TAVRIMEX in bin/, on
  // PATH, with TAVRIMEX.CFG beside it holding `config`.
  void InstallProgram(const std::string& config);
  std::string bin() const { return dir / "bin"; }
};

}  // namespace tavrimex::test
