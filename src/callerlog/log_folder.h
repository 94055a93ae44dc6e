#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tavrimex {

struct CallerLog;
class FolderLock;
class Platform;
class StatusScreen;

inline constexpr std::string_view kCopyName = "CALLER.$$$";
inline constexpr std::string_view kTempCopyName = "CALLER.$$~";
inline constexpr std::string_view kLockFileName = "TAVRIMEX.LCK";

// The files of a roll-over in the caller log's folder, by host path: the
// log, its copy CALLER.$$$, the copy's temporary name while it is written,
// and the lock file that holds the folder's journal. One CALLER.$$$ and one
// journal serve every log of the folder.
struct RolloverFiles {
  std::string folder;  // no trailing "/" except for the root itself
  std::string log;     // empty for the files of the folder alone
  std::string copy;
  std::string temp_copy;
  std::string lock;

  // The folder's files, and `log_name` in it when given.
  static RolloverFiles InFolder(std::string folder, std::string_view log_name = {});
};

// The host folder that holds the caller log `log_dir` names (the board
// path of its folder, empty for the working folder).
std::string LogHostFolder(Platform& platform, std::string_view log_dir);
// The roll-over's files of `log`, on the host.
RolloverFiles FilesOf(Platform& platform, const CallerLog& log);

// Takes the lock of the folder (its file TAVRIMEX.LCK), waiting while another
// run has it, at most `limit`: the status screen says that the run waits,
// and for whom where the system tells, and a break ends the wait. A folder
// that cannot be locked ends the run with its DOS number. Gives whether the
// limit passed first, and the holder then, for the catalogue's error. Runs
// on the logs of one folder so take turns over the whole roll-over, from
// before the head scan until the copy is erased.
struct FolderTurn {
  bool timed_out = false;
  int holder = 0;  // 0: not known
};
[[nodiscard]] FolderTurn TakeFolderTurn(StatusScreen& status, const RolloverFiles& files,
                                        FolderLock& lock, std::chrono::milliseconds limit);

}  // namespace tavrimex
