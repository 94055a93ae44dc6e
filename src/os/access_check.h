#pragma once

#include <string>

namespace tavrimex {

// Checks that create nothing: what a check of a set-up asks before the day
// a roll-over would find it out by doing.

// Whether this process may create and rename entries in the folder
// `host_folder` (searched and written, by the effective user, on a file
// system mounted for writing). Gives 0 or the DOS number of what stands in
// the way, noted with the folder's path (os/error_detail.h).
[[nodiscard]] int CheckFolderTakesEntries(const std::string& host_folder);

// Whether `host_path`, where it exists, is an entry a run can open for
// writing as a plain file: not a folder, a FIFO or a device, and writable
// by the effective user. 0 when it is missing (the run creates it) or can
// be written; else the DOS number, noted with the path.
[[nodiscard]] int CheckWritableIfThere(const std::string& host_path);

// A folder of its own below the system's temporary folder (TMPDIR, else
// /tmp), removed with everything in it when the object goes, whatever
// ended the scope.
class ScratchFolder {
 public:
  // `tag` begins the folder's name. `path()` is empty when none could be
  // made; `error()` then gives the DOS number, noted.
  explicit ScratchFolder(const std::string& tmpdir, const std::string& tag);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  int error() const { return error_; }

 private:
  std::string path_;
  int error_ = 0;
};

}  // namespace tavrimex
