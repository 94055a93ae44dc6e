#include "os/file_system_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "os/dos_error.h"
#include "os/file_identity.h"
#include "os/unique_fd.h"

namespace tavrimex {

int SyncFileSystem(const std::string& host_folder) {
  UniqueFd folder(::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid() || ::syncfs(folder.get()) != 0) return DosErrorFromErrno(errno, host_folder);
  return 0;
}

int SyncFilesByPrefix(const std::string& host_folder, std::string_view prefix, bool& found) {
  found = false;
  std::vector<std::string> paths;
  if (const int error = EntriesByPrefix(host_folder, prefix, paths); error != 0) return error;
  for (const std::string& path : paths) {
    // Only files: a FIFO planted under the name must not hang the open.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found = true;
    if (::fsync(file.get()) != 0 && errno != EINVAL) return DosErrorFromErrno(errno, path);
  }
  return found ? SyncFolder(host_folder) : 0;
}

int SyncFolder(const std::string& host_folder) {
  UniqueFd folder(::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return DosErrorFromErrno(errno, host_folder);
  // Some file systems cannot sync a folder and say so; their entries are
  // as durable as they get.
  if (::fsync(folder.get()) != 0 && errno != EINVAL) return DosErrorFromErrno(errno, host_folder);
  return 0;
}

}  // namespace tavrimex
