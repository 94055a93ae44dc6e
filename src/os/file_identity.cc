/*
 * Answers questions about files by path, through stat where a link should be followed to its
 * target and through lstat where the entry itself matters. A failed call becomes an empty optional
 * or false, so callers of those functions don't learn the reason. The prefix searches share one
 * folder scan, which does give a DOS number; the two built on it drop that number and then examine
 * each path found. Nothing is opened except the folder being listed, and each answer holds only
 * for the moment of its call.
 */
#include "os/file_identity.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <tuple>

#include "os/dos_error.h"
#include "os/dos_path.h"

namespace tavrimex {
namespace {

// Both numbers are needed, as an inode number is unique only within its own device.
FileIdentity IdentityOfStat(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return std::nullopt;
  return IdentityOfStat(st);
}

// A mode that no branch matches, such as a socket's, keeps the default kind kOther.
EntryFacts FactsOfStat(const struct ::stat& st) {
  EntryFacts facts;
  if (S_ISREG(st.st_mode)) {
    facts.kind = EntryFacts::Kind::kRegular;
  } else if (S_ISLNK(st.st_mode)) {
    facts.kind = EntryFacts::Kind::kLink;
  } else if (S_ISDIR(st.st_mode)) {
    facts.kind = EntryFacts::Kind::kFolder;
  } else if (S_ISFIFO(st.st_mode)) {
    facts.kind = EntryFacts::Kind::kFifo;
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    facts.kind = EntryFacts::Kind::kDevice;
  }
  facts.links = static_cast<std::uint64_t>(st.st_nlink);
  facts.inode = static_cast<std::uint64_t>(st.st_ino);
  facts.size = static_cast<std::int64_t>(st.st_size);
  return facts;
}

std::optional<EntryFacts> EntryOf(const std::string& host_path) {
  struct stat st;
  // With lstat a link whose target is gone still counts as an entry, and its size and inode are
  // the link's own.
  if (::lstat(host_path.c_str(), &st) != 0) return std::nullopt;
  return FactsOfStat(st);
}

std::string_view KindName(EntryFacts::Kind kind) {
  switch (kind) {
    case EntryFacts::Kind::kRegular:
      return "a regular file";
    case EntryFacts::Kind::kLink:
      return "a symbolic link";
    case EntryFacts::Kind::kFolder:
      return "a folder";
    case EntryFacts::Kind::kFifo:
      return "a FIFO";
    case EntryFacts::Kind::kDevice:
      return "a device";
    case EntryFacts::Kind::kOther:
      break;
  }
  return "a special file";
}

std::optional<FileStamp> StampOf(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return std::nullopt;
  // The change time also moves on a chmod or a new hard link, so stamps can differ while the bytes
  // are the same.
  return FileStamp{static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_ctim.tv_sec),
                   static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

bool IsPlainFileEntry(const std::string& host_path) {
  struct stat st;
  return ::lstat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolderEntry(const std::string& host_path) {
  struct stat st;
  return ::lstat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<unsigned> PermissionBitsOf(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return std::nullopt;
  // The mask drops the file type and the setuid, setgid and sticky bits: 0104755 gives 0755.
  return static_cast<unsigned>(st.st_mode & 0777);
}

int EntriesByPrefix(const std::string& host_folder, std::string_view prefix,
                    std::vector<std::string>& paths) {
  paths.clear();
  DIR* dir = ::opendir(host_folder.c_str());
  if (dir == nullptr) return DosErrorFromErrno(errno, host_folder);
  const std::string wanted = UpperCase(prefix);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Both sides are upper-cased, so "ab1" finds "AB1.ZIP" but not "AB". An empty prefix matches
    // every entry, "." and ".." included.
    if (name.size() < wanted.size() || UpperCase(name.substr(0, wanted.size())) != wanted) continue;
    // The root already ends in a slash; adding another would give "//name".
    paths.push_back(host_folder == "/" ? "/" + std::string(name)
                                       : host_folder + "/" + std::string(name));
  }
  ::closedir(dir);
  return 0;
}

std::vector<FileIdentity> IdentitiesByPrefix(const std::string& host_folder,
                                             std::string_view prefix) {
  std::vector<FileIdentity> found;
  std::vector<std::string> paths;
  std::ignore = EntriesByPrefix(host_folder, prefix, paths);  // none when unreadable
  for (const std::string& path : paths) {
    // A dangling link is passed over, while two hard links to one file give its identity twice.
    if (auto identity = IdentityOf(path)) found.push_back(*identity);
  }
  return found;
}

std::vector<std::string> EmptyFilesByPrefix(const std::string& host_folder,
                                            std::string_view prefix) {
  std::vector<std::string> found;
  std::vector<std::string> paths;
  std::ignore = EntriesByPrefix(host_folder, prefix, paths);  // none when unreadable
  for (const std::string& path : paths) {
    struct stat st;
    // The type is tested too, since a FIFO can also report size 0. For a link, the path kept is
    // the link's, not its target's.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
      found.push_back(path);
    }
  }
  return found;
}

}  // namespace tavrimex
