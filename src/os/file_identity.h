#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace tavrimex {

// Which file on the disk a name leads to: two names are one file exactly
// when their identities are equal, whatever the path texts say.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What tells one state of a file from another: a file written anew under
// the same name differs in its inode, its size or its change time.
struct FileStamp {
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t change_seconds = 0;
  std::int64_t change_nanoseconds = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What a folder's entry itself is (links not followed), as the roll-over
// asks of every file of the folder that another user may have planted.
struct EntryFacts {
  enum class Kind { kRegular, kLink, kFolder, kFifo, kDevice, kOther };
  Kind kind = Kind::kOther;
  std::uint64_t links = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
};
// Nothing when there is no such entry.
std::optional<EntryFacts> EntryOf(const std::string& host_path);
// The same of an open file's status, for os/ itself.
EntryFacts FactsOfStat(const struct ::stat& st);
// "a symbolic link", "a folder", ...
std::string_view KindName(EntryFacts::Kind kind);

// The stamp of the file that `host_path` leads to, links followed; nothing
// when there is none to reach.
std::optional<FileStamp> StampOf(const std::string& host_path);

// The file that `host_path` leads to, links followed; nothing when there is
// none to reach.
std::optional<FileIdentity> IdentityOf(const std::string& host_path);

// True when the entry `host_path` itself is a regular file: not a link, a
// folder or a device.
bool IsPlainFileEntry(const std::string& host_path);

// True when the entry `host_path` itself is a folder (not a link to one).
bool IsFolderEntry(const std::string& host_path);

// The permission bits (rwx for owner, group and others) of the file that
// `host_path` leads to; nothing when it cannot be asked.
std::optional<unsigned> PermissionBitsOf(const std::string& host_path);

// The host paths of the entries of `host_folder` whose names begin with
// `prefix`, ignoring ASCII case: an archive and the names its archiver gave
// it. Gives 0 or the DOS number of a folder that cannot be read.
[[nodiscard]] int EntriesByPrefix(const std::string& host_folder, std::string_view prefix,
                                  std::vector<std::string>& paths);

// The files that the entries of `host_folder` whose names begin with
// `prefix`, ignoring ASCII case, lead to.
std::vector<FileIdentity> IdentitiesByPrefix(const std::string& host_folder,
                                             std::string_view prefix);

// The empty regular files (links followed) among those entries, by their
// host paths: what an archiver cut off may have left of its archive.
std::vector<std::string> EmptyFilesByPrefix(const std::string& host_folder,
                                            std::string_view prefix);

}  // namespace tavrimex
