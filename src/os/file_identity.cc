#include "os/file_identity.h"

#include <sys/stat.h>

namespace tavrimex {
namespace {

FileIdentity IdentityOfStat(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return std::nullopt;
  return IdentityOfStat(st);
}

bool IsPlainFileEntry(const std::string& host_path) {
  struct stat st;
  return ::lstat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<unsigned> PermissionBitsOf(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 0777);
}

}  // namespace tavrimex
