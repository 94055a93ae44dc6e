#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/host.h"

namespace tavrimex {

// Attribute bits of a directory entry, as the directory search masks them.
namespace attr {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
// Ordinary, read-only, hidden and archive files and folders: every bit but
// those of system files (0x04) and volume labels (0x08).
inline constexpr std::uint8_t kSearchAll = 0xF3;
}  // namespace attr

struct DirEntry {
  std::string name;  // the name on the host
  std::int64_t size = 0;
  std::uint8_t attributes = 0;
};

// What a directory search found: the entry, or the DOS number of the
// failure (18 when nothing matches, 3 when a folder on the way is missing).
struct DirSearch {
  int error = 0;
  DirEntry entry;  // when `error` is 0
};

// The file, directory and process services of the run, over a Host.
// Directory searches and program runs give their DOS number back.
class Platform {
 public:
  explicit Platform(Host& host) : host_(host) {}
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  Host& host() { return host_; }

  // The host path of a board path (ToHostPath), spelled after the kept
  // spelling that covers most of its leading components; of two that cover
  // as many, the one that names nothing beyond them, then the first kept.
  std::string ToHost(std::string_view dos_path);
  // Keeps how the sysop or the host spelled a path (an argument as typed,
  // the program's own folder as found), for ToHost to try first.
  void KeepSpelling(std::string spelling) { spellings_.push_back(std::move(spelling)); }

  // Find first: the entry that `dos_path` names, when its kind is allowed
  // by `mask`: regular files always, folders with attr::kDirectory; other
  // kinds of file never.
  [[nodiscard]] DirSearch FindFirst(std::string_view dos_path, std::uint8_t mask);

  // Free bytes of the file system that holds `dos_path` (its nearest
  // existing folder): -1 for a drive letter or a file system that cannot
  // be asked.
  std::int64_t FreeSpace(std::string_view dos_path);

  // The program's own file: the current folder first, then each folder of
  // PATH in order; the first regular file named TAVRIMEX.EXE or TAVRIMEX
  // ignoring case (links followed), where it was found: the name bare for
  // the current folder, else the PATH folder's host path + "/" + the name.
  // A working folder that is gone is not searched, nor PATH's relative
  // folders. Empty when none.
  std::string SearchSelf();

  // The program's own file as a lexical full host path (LexicalPath), case
  // kept. Started by a path that holds a "/" (`started_as`, argv[0], as
  // cron and service managers start programs), that path, with no search,
  // as a shell runs such a command; else what SearchSelf finds. Empty when
  // nothing is found, or for a relative path when the working folder is
  // gone.
  std::string LocateSelf(std::string_view started_as);

  // Empty when absent.
  std::string GetEnv(const std::string& name) { return host_.GetEnv(name); }

  DateTime Now() { return host_.Now(); }
  // The run's own process number, as the journal shows it to a run that
  // waits.
  int ProcessId();

  // Runs `program` (a board path) with `args` and waits (Host::RunProgram).
  // A drive letter is a start that fails with 2.
  [[nodiscard]] ProgramResult RunProgram(std::string_view program,
                                         const std::vector<std::string>& args,
                                         const ChildOptions& options = {});

 private:
  Host& host_;
  std::vector<std::string> spellings_;
};

}  // namespace tavrimex
