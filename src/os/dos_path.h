#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrimex {

// The program speaks of files with the board's paths: upper-cased, with "\"
// or "/" between folders, possibly relative to the working folder. The host
// file system is case-sensitive, so every path is mapped here, and only here.

// ASCII a-z to A-Z; every other byte, those above 127 included, unchanged.
std::string UpperCase(std::string_view text);

// True for both folder separators.
inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// True when the path begins with a drive letter and a colon ("C:..."). Drive
// letters mean nothing on the host: such a path names an invalid drive.
bool HasDriveLetter(std::string_view dos_path);

// Maps a path onto the host, one component at a time. For each component
// the exact name is taken when it exists; otherwise the first entry of that
// folder, in byte order of the names, that matches ignoring ASCII case. A
// component that matches nothing, and every one after it, is kept as
// `spelling` has it where that covers it (a path that does not exist is so
// named as the sysop typed it), else as the program spells it, so that a
// file being created gets that name, in the folder so found.
// A relative path is taken from `cwd` (an absolute host path). The result
// is always absolute, uses "/" throughout and has no trailing "/"; "." and
// ".." are left for the host to follow. A path with a drive letter names no
// host file: callers test HasDriveLetter first.
//
// `spelling` is how the sysop gave the path, or a leading part of it, before
// it was upper-cased: for its first SpelledComponents components that
// spelling is tried before the exact name, so that of two folders that
// differ only in case the one that was named is used.
std::string ToHostPath(std::string_view dos_path, std::string_view cwd,
                       std::string_view spelling = {});

// How many leading components `spelling` and `dos_path` share, ignoring
// case; 0 when one is absolute and the other relative.
std::size_t SpelledComponents(std::string_view dos_path, std::string_view spelling);

// Number of components of a path ("a//b/" has two).
std::size_t ComponentCount(std::string_view path);

// Lexical full path as the host spells it: made absolute from `cwd`, "."
// and ".." resolved, symbolic links left alone, "/" between folders, case
// kept. A trailing separator stays, as it names a folder. A drive letter
// stays in front; the rest is then taken from its root.
std::string LexicalPath(std::string_view path, std::string_view cwd);

// Lexical full path: made absolute from `cwd`, "." and ".." resolved,
// symbolic links left alone, "/" between folders, upper-cased. A trailing
// separator stays, as it names a folder.
inline std::string FullPath(std::string_view dos_path, std::string_view cwd) {
  return UpperCase(LexicalPath(dos_path, cwd));
}

}  // namespace tavrimex
