#include "os/platform.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/dos_error.h"
#include "os/dos_path.h"

namespace tavrimex {
namespace {

bool IsFolder(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentFolder(const std::string& host_path) {
  const auto slash = host_path.find_last_of('/');
  // A slash at index 0 and no slash at all both give "/", which ends the climb in
  // NearestExistingFolder: "/a/b", "/a", "/".
  return slash == 0 || slash == std::string::npos ? "/" : host_path.substr(0, slash);
}

std::string LastComponent(const std::string& host_path) {
  // Without a slash, npos + 1 wraps to 0 and the whole string is the name.
  return host_path.substr(host_path.find_last_of('/') + 1);
}

// The free space of a drive is asked even when a folder on it is missing.
std::string NearestExistingFolder(std::string host_path) {
  while (host_path != "/" && !IsFolder(host_path)) host_path = ParentFolder(host_path);
  return host_path;
}

bool IsProgramName(std::string_view name) {
  const std::string upper = UpperCase(name);
  return upper == "TAVRIMEX.EXE" || upper == "TAVRIMEX";
}

// The program's file in `folder`: of the regular files (links followed)
// named like it ignoring case, the first in byte order. Empty when none.
std::string FindProgramIn(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Skipping names not below `best` makes the result independent of readdir's order: "TAVRIMEX"
    // wins over "tavrimex" whichever comes first.
    if (!IsProgramName(name) || (!best.empty() && name >= best)) continue;
    struct stat st;
    const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    // `best` changes only after this check, so a folder of that name cannot displace a regular
    // file.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) best = name;
  }
  ::closedir(dir);
  return best;
}

std::vector<std::string> PathEntries(std::string_view path) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  // The index runs one past the end to close the last entry; empty entries are dropped, so
  // "/a::/b" gives two.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == ':' || path[i] == ';') {
      if (i > start) entries.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return entries;
}

}  // namespace

std::string Platform::ToHost(std::string_view dos_path) {
  const std::string* best = nullptr;
  std::size_t best_shared = 0;
  for (const std::string& spelling : spellings_) {
    const std::size_t shared = SpelledComponents(dos_path, spelling);
    if (shared == 0 || shared < best_shared) continue;
    if (shared == best_shared && ComponentCount(spelling) >= ComponentCount(*best)) continue;
    best = &spelling;
    best_shared = shared;
  }
  // A relative path from a working folder that is gone stays relative: it
  // leads into that folder, where nothing is found and nothing can be
  // made, and never to "/".
  const std::string cwd = host_.CurrentDir();
  return ToHostPath(dos_path, cwd.empty() ? "." : cwd, best ? std::string_view(*best) : "");
}

DirSearch Platform::FindFirst(std::string_view dos_path, std::uint8_t mask) {
  if (HasDriveLetter(dos_path)) return {dos::kPathNotFound, {}};
  const std::string host_path = ToHost(dos_path);
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) {
    const int error = DosErrorFromErrno(errno, host_path);
    // Only a missing last name becomes 18; a missing folder on the way keeps its 3.
    return {error == dos::kFileNotFound ? dos::kNoMoreFiles : error, {}};
  }
  const bool folder = S_ISDIR(st.st_mode);
  const bool allowed = S_ISREG(st.st_mode) || (folder && (mask & attr::kDirectory) != 0);
  if (!allowed) return {dos::kNoMoreFiles, {}};
  DirEntry entry;
  entry.name = LastComponent(host_path);
  entry.size = folder ? 0 : static_cast<std::int64_t>(st.st_size);
  entry.attributes = folder ? attr::kDirectory : attr::kArchive;
  // Read-only means no write bit for anyone, not that this process may write: a file of mode 0444
  // gets 0x21.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) entry.attributes |= attr::kReadOnly;
  return {0, entry};
}

std::int64_t Platform::FreeSpace(std::string_view dos_path) {
  if (HasDriveLetter(dos_path)) return -1;
  return host_.FreeSpace(NearestExistingFolder(ToHost(dos_path)));
}

std::string Platform::SearchSelf() {
  const std::string cwd = host_.CurrentDir();
  if (cwd.empty()) {
    // The working folder is gone: neither it nor PATH's relative folders
    // are searched.
  } else if (std::string name = FindProgramIn(cwd); !name.empty()) {
    return name;
  }
  for (const std::string& entry : PathEntries(host_.GetEnv("PATH"))) {
    if (HasDriveLetter(entry) || (cwd.empty() && !IsPathSeparator(entry[0]))) continue;
    const std::string folder = ToHost(entry);
    if (!IsFolder(folder)) continue;
    const std::string name = FindProgramIn(folder);
    if (name.empty()) continue;
    return folder == "/" ? folder + name : folder + "/" + name;
  }
  return {};
}

std::string Platform::LocateSelf(std::string_view started_as) {
  const bool by_path = started_as.find('/') != std::string_view::npos;
  const std::string self = by_path ? std::string(started_as) : SearchSelf();
  const std::string cwd = host_.CurrentDir();
  // A relative path from a working folder that is gone finds nothing.
  if (self.empty() || (cwd.empty() && !IsPathSeparator(self[0]))) return {};
  return LexicalPath(self, cwd);
}

int Platform::ProcessId() { return static_cast<int>(::getpid()); }

ProgramResult Platform::RunProgram(std::string_view program, const std::vector<std::string>& args,
                                   const ChildOptions& options) {
  if (HasDriveLetter(program)) return {0, dos::kFileNotFound};
  return host_.RunProgram(ToHost(program), args, options);
}

}  // namespace tavrimex
