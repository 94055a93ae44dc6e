#include "os/file_system_sync.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/dos_error.h"
#include "os/dos_path.h"
#include "os/unique_fd.h"

namespace tavrimex {

int SyncFileSystem(const std::string& host_folder) {
  UniqueFd folder(::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid() || ::syncfs(folder.get()) != 0) return DosErrorFromErrno(errno, host_folder);
  return 0;
}

int SyncFilesByPrefix(const std::string& host_folder, std::string_view prefix, bool& found) {
  found = false;
  DIR* dir = ::opendir(host_folder.c_str());
  if (dir == nullptr) return DosErrorFromErrno(errno, host_folder);
  const std::string wanted = UpperCase(prefix);
  int error = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() < wanted.size() || UpperCase(name.substr(0, wanted.size())) != wanted) continue;
    const std::string path =
        host_folder == "/" ? "/" + std::string(name) : host_folder + "/" + std::string(name);
    // Only files: a FIFO planted under the name must not hang the open.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found = true;
    if (::fsync(file.get()) != 0 && errno != EINVAL) {
      error = DosErrorFromErrno(errno, path);
      break;
    }
  }
  ::closedir(dir);
  if (error != 0) return error;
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
