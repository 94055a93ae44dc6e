#include "callerlog/log_folder.h"

#include "callerlog/caller_log.h"
#include "failure/session.h"
#include "os/folder_lock.h"
#include "os/run_end.h"

namespace tavrimex {

std::string LogHostFolder(Session& session, const CallerLog& log) {
  std::string folder =
      log.dir.empty() ? session.platform.host().CurrentDir() : session.platform.ToHost(log.dir);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

void TakeLogFolderTurn(Session& session, const CallerLog& log, FolderLock& lock) {
  const std::string lock_file = session.platform.ToHost(log.dir + "TAVRIMEX.LCK");
  const int error = lock.Acquire(lock_file, [&session] {
    session.screen.Flush();
    session.screen.CheckBreak();
  });
  if (error != 0) throw RunEnd{error};
}

}  // namespace tavrimex
