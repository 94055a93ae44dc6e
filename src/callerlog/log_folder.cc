#include "callerlog/log_folder.h"

#include "failure/session.h"

namespace tavrimex {

std::string LogHostFolder(Session& session) {
  const RunState& st = session.state;
  std::string folder = st.log_dir.empty() ? session.platform.host().CurrentDir()
                                          : session.platform.ToHost(st.log_dir);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace tavrimex
