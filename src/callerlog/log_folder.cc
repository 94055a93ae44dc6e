#include "callerlog/log_folder.h"

#include "callerlog/run_state.h"
#include "failure/session.h"
#include "os/folder_lock.h"
#include "os/run_end.h"

namespace tavrimex {

std::string LogHostFolder(Session& session) {
  const RunState& st = session.state;
  std::string folder = st.log_dir.empty() ? session.platform.host().CurrentDir()
                                          : session.platform.ToHost(st.log_dir);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

void TakeLogFolderTurn(Session& session, FolderLock& lock) {
  const std::string lock_file = session.platform.ToHost(session.state.log_dir + "TAVRIMEX.LCK");
  const int error = lock.Acquire(lock_file, [&session] {
    session.screen.Flush();
    session.screen.CheckBreak();
  });
  if (error != 0) throw RunEnd{error};
}

}  // namespace tavrimex
