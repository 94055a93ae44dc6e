#include "callerlog/log_folder.h"

#include <tuple>

#include "callerlog/caller_log.h"
#include "callerlog/journal.h"
#include "console/status_screen.h"
#include "os/folder_lock.h"
#include "os/platform.h"
#include "os/run_end.h"

namespace tavrimex {

RolloverFiles RolloverFiles::InFolder(std::string folder, std::string_view log_name) {
  // The root already ends in "/", so "/" gives "/CALLER.$$$" and "/BBS" gives "/BBS/CALLER.$$$".
  // Built before `folder` is moved from.
  const std::string in = folder == "/" ? folder : folder + "/";
  RolloverFiles files;
  files.folder = std::move(folder);
  if (!log_name.empty()) files.log = in + std::string(log_name);
  files.copy = in + std::string(kCopyName);
  files.temp_copy = in + std::string(kTempCopyName);
  files.lock = in + std::string(kLockFileName);
  return files;
}

std::string LogHostFolder(Platform& platform, std::string_view log_dir) {
  std::string folder = log_dir.empty() ? platform.host().CurrentDir() : platform.ToHost(log_dir);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

RolloverFiles FilesOf(Platform& platform, const CallerLog& log) {
  RolloverFiles files = RolloverFiles::InFolder(LogHostFolder(platform, log.dir));
  // The log as the board path leads to it, which may be a link elsewhere.
  files.log = platform.ToHost(log.path());
  return files;
}

namespace {

constexpr std::chrono::milliseconds kHolderReadEvery{1000};

// The holder as the folder's journal names it: the open record written by
// the process the system names, else the one written last.
LockHolder HolderOf(const std::string& lock_file, int process) {
  const JournalState state = LookAtJournal(lock_file);
  const RolloverRecord* named = nullptr;
  for (const RolloverRecord& r : state.open) {
    if (process > 0 && (r.run_process == process || r.archiver_process == process)) named = &r;
  }
  const auto later = [](const RunTime& a, const RunTime& b) {
    return std::tie(a.hour, a.minute, a.second) > std::tie(b.hour, b.minute, b.second);
  };
  if (named == nullptr) {
    for (const RolloverRecord& r : state.open) {
      if (named == nullptr || later(r.written, named->written)) named = &r;
    }
  }
  LockHolder holder;
  holder.run = process;
  if (named == nullptr) return holder;
  if (named->run_process > 0) holder.run = named->run_process;
  holder.archiver = named->step == RolloverStep::kArchiving ? named->archiver_process : 0;
  holder.log = named->log;
  holder.step = StepName(named->step);
  holder.since = TimeText(named->written);
  return holder;
}

}  // namespace

FolderTurn TakeFolderTurn(StatusScreen& status, const RolloverFiles& files, FolderLock& lock,
                          std::chrono::milliseconds limit) {
  FolderTurn turn;
  bool waited = false;
  // The journal is read again when the system names another holder, else
  // about once a second: the wait is told of every 50 ms.
  LockHolder holder;
  std::chrono::milliseconds read_at{-1};
  const int error = lock.Acquire(files.lock, limit, [&](const FolderLock::Waiting& waiting) {
    if (!waited || waiting.holder != turn.holder || waiting.waited - read_at >= kHolderReadEvery) {
      holder = HolderOf(files.lock, waiting.holder);
      read_at = waiting.waited;
    }
    waited = true;
    turn.holder = waiting.holder;
    status.WaitingForLock(files.lock, holder);
  });
  if (waited) status.EndWaitingForLock();
  if (error == FolderLock::kTimedOut) {
    turn.timed_out = true;
    return turn;
  }
  EndRunOn(error);
  return turn;
}

}  // namespace tavrimex
