#include "os/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

namespace tavrimex {
namespace {

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

// The components between separators; empty ones ("a//b") are dropped.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop goes one step past the end so that the last component is closed like the others. The
  // parts are views into the path, whose text must outlive them.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsPathSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

void AppendComponent(std::string& path, std::string_view name) {
  // The test keeps the root from giving a doubled slash: "/" and "bbs" make "/bbs".
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

bool EntryExists(const std::string& path) {
  // lstat does not follow a link, so a symbolic link whose target is gone still counts as an
  // existing name.
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool ExistsIn(const std::string& folder, std::string_view name) {
  std::string path = folder;
  AppendComponent(path, name);
  return EntryExists(path);
}

// The name in `folder` that stands for `name`: the sysop's own spelling of
// it when given and present, else the exact name, else the first in byte
// order that matches ignoring case. Nothing when none does.
std::optional<std::string> MatchInFolder(const std::string& folder, std::string_view name,
                                         std::string_view spelled) {
  // These count as found without a look at the disk, so the components after them are still
  // matched.
  if (name == "." || name == "..") return std::string(name);
  if (!spelled.empty() && ExistsIn(folder, spelled)) return std::string(spelled);
  if (ExistsIn(folder, name)) return std::string(name);

  DIR* dir = ::opendir(folder.c_str());
  // In a folder that may be entered but not listed, an exact name was still found above; one that
  // differs in case is not.
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate = entry->d_name;
    if (!SameIgnoringCase(candidate, name)) continue;
    // readdir gives the entries in no set order, so all are read and the smallest is kept. The
    // name is copied because the next readdir may overwrite the entry.
    if (!best || candidate < *best) best = std::string(candidate);
  }
  ::closedir(dir);
  return best;
}

bool IsAbsolute(std::string_view path) { return !path.empty() && IsPathSeparator(path[0]); }

std::string WithoutTrailingSlash(std::string_view path) {
  std::string result(path);
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace

bool HasDriveLetter(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':') return false;
  const char c = UpperChar(dos_path[0]);
  return c >= 'A' && c <= 'Z';
}

std::size_t SpelledComponents(std::string_view dos_path, std::string_view spelling) {
  if (spelling.empty() || IsAbsolute(dos_path) != IsAbsolute(spelling)) return 0;
  const auto parts = Components(dos_path);
  const auto spelled = Components(spelling);
  std::size_t shared = 0;
  // Counting stops at the first difference: "BBS/OTHER" against "bbs/main" gives 1, even if later
  // components agree again.
  while (shared < parts.size() && shared < spelled.size() &&
         SameIgnoringCase(parts[shared], spelled[shared])) {
    ++shared;
  }
  return shared;
}

std::size_t ComponentCount(std::string_view path) { return Components(path).size(); }

std::string ToHostPath(std::string_view dos_path, std::string_view cwd, std::string_view spelling) {
  std::string host = IsAbsolute(dos_path) ? std::string("/") : WithoutTrailingSlash(cwd);
  if (host.empty()) host = "/";
  const auto spelled = Components(spelling);
  const std::size_t spelled_count = SpelledComponents(dos_path, spelling);
  bool matching = true;  // once a component matches nothing, the rest is not looked up
  std::size_t index = 0;
  for (const std::string_view part : Components(dos_path)) {
    const std::string_view own = index < spelled_count ? spelled[index] : std::string_view();
    ++index;
    std::optional<std::string> found;
    if (matching) found = MatchInFolder(host, part, own);
    if (!found) matching = false;
    // A component that names nothing (yet) is kept as it was spelled: a
    // path that does not exist is named as the sysop typed it.
    AppendComponent(host, found ? std::string_view(*found) : own.empty() ? part : own);
  }
  return host;
}

std::string LexicalPath(std::string_view dos_path, std::string_view cwd) {
  std::string prefix;
  std::vector<std::string_view> stack;
  if (HasDriveLetter(dos_path)) {
    // No host folder stands for a drive: the rest is taken from its root.
    prefix = dos_path.substr(0, 2);
    // The prefix is copied before it is cut off here. "C:X" leaves "X" with an empty stack, so the
    // result is "C:/X" whatever the working folder.
    dos_path.remove_prefix(2);
  } else if (dos_path.empty() || !IsPathSeparator(dos_path[0])) {
    stack = Components(cwd);
  }
  for (const std::string_view part : Components(dos_path)) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root there is nothing left to take away, so a further ".." is dropped.
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    stack.push_back(part);
  }
  std::string full = prefix;
  for (const std::string_view part : stack) full.append("/").append(part);
  const bool folder_named = !dos_path.empty() && IsPathSeparator(dos_path.back());
  // With no components left the slash is the root itself: "/" or "C:/".
  if (stack.empty() || folder_named) full += '/';
  return full;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

}  // namespace tavrimex
