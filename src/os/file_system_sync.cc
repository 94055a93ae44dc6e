#include "os/file_system_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/dos_error.h"
#include "os/unique_fd.h"

namespace tavrimex {

int SyncFileSystem(const std::string& host_folder) {
  UniqueFd folder(::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid() || ::syncfs(folder.get()) != 0) return DosErrorFromErrno(errno, host_folder);
  return 0;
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
