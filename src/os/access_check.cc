/*
 * Asks the kernel about kinds and permissions, so that a place a run could not write to shows up
 * beforehand. Both checks go from existence to kind to permission and stop at the first obstacle.
 * The scratch folder does create something, and ties its removal to the object's life.
 */
#include "os/access_check.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "os/dos_error.h"
#include "os/error_detail.h"

namespace tavrimex {

int CheckFolderTakesEntries(const std::string& host_folder) {
  struct stat st;
  if (::stat(host_folder.c_str(), &st) != 0) return DosErrorFromErrno(errno, host_folder);
  if (!S_ISDIR(st.st_mode)) return DosErrorFromErrno(ENOTDIR, host_folder);
  // AT_EACCESS judges the effective user, as a real open does; without it the real user would be
  // judged.
  if (::faccessat(AT_FDCWD, host_folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return DosErrorFromErrno(errno, host_folder);
  }
  return 0;
}

int CheckWritableIfThere(const std::string& host_path) {
  struct stat st;
  if (::lstat(host_path.c_str(), &st) != 0) {
    return errno == ENOENT ? 0 : DosErrorFromErrno(errno, host_path);
  }
  // From here `st` describes the link's target, so the kind tests below judge what an open would
  // reach; a dangling link counts as missing.
  if (S_ISLNK(st.st_mode) && ::stat(host_path.c_str(), &st) != 0) {
    return errno == ENOENT ? 0 : DosErrorFromErrno(errno, host_path);
  }
  if (S_ISDIR(st.st_mode)) return DosErrorFromErrno(EISDIR, host_path);
  if (!S_ISREG(st.st_mode)) {
    NoteFailure(dos::kAccessDenied, host_path + ": not a plain file");
    return dos::kAccessDenied;
  }
  if (::faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS) != 0) {
    return DosErrorFromErrno(errno, host_path);
  }
  return 0;
}

ScratchFolder::ScratchFolder(const std::string& tmpdir, const std::string& tag) {
  std::string base = tmpdir.empty() ? std::string("/tmp") : tmpdir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // mkdtemp replaces the X's in place, so on success `pattern` is the finished path.
  std::string pattern = base + "/" + tag + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = DosErrorFromErrno(errno, base);
    return;
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tavrimex
