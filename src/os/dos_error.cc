#include "os/dos_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "os/error_detail.h"

namespace tavrimex {
namespace {

// True when the folder that should hold the last component of `host_path`
// does not exist (or is no folder): DOS tells that apart from a missing file.
bool FolderOnTheWayMissing(std::string_view host_path) {
  std::string path(host_path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return false;  // in the working folder
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

int DosNumberOf(int error, std::string_view host_path) {
  switch (error) {
    case ENOENT:
      return FolderOnTheWayMissing(host_path) ? dos::kPathNotFound : dos::kFileNotFound;
    case ENOTDIR:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return dos::kAccessDenied;
    case ENOSPC:
    case EFBIG:
      return dos::kDiskFull;
    case EROFS:
      return dos::kWriteProtected;
    default:  // EIO and everything without a DOS counterpart
      return dos::kGeneralFailure;
  }
}

}  // namespace

int DosErrorFromErrno(int error, std::string_view host_path) {
  const int dos_error = DosNumberOf(error, host_path);
  NoteFailure(dos_error, SystemErrorText(host_path, error));
  return dos_error;
}

}  // namespace tavrimex
