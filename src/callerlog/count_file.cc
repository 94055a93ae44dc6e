#include "callerlog/count_file.h"

#include <string>
#include <tuple>

#include "calendar/stamps.h"
#include "callerlog/log_folder.h"
#include "callerlog/run_state.h"
#include "failure/error_catalogue.h"
#include "os/byte_file.h"
#include "os/dos_error.h"
#include "os/dos_path.h"
#include "os/error_detail.h"
#include "os/file_system_sync.h"
#include "os/platform.h"
#include "os/run_end.h"
#include "os/run_identity.h"
#include "os/text_file.h"

namespace tavrimex {
namespace {

// The count file could not be opened, or is a file of the roll-over: its
// line goes into the error log in the program's folder. A file created here
// starts with that line.
void LogCountFileKept(TextFile& log, const RunState& st, const std::string& reason = {}) {
  // The error log is the run's own file, in the program's folder.
  const OwnIdentity own;
  log.SetName(st.installation.home_dir + std::string(kErrorLogName));
  if (log.TryOpen() != 0) log.Create();
  log.Append();
  const std::string stamp = StampText(st.run_date, st.run_time);
  if (reason.empty()) {
    log.WriteLine(st.installation.count_file_path + " not deleted: " + stamp);
  } else {
    // A deletion that failed: a whole record, with the system's reason.
    log.WriteLine("Tavrimex Note: " + stamp);
    log.WriteLine(st.installation.count_file_path + " not deleted: " + reason);
    log.WriteLine(kSeparatorLine);
  }
  log.Close();
}

// True when the count file is the caller log, its copy, the folder's lock
// file or the archive just made, by whatever name or link it is reached; or
// a name in the log's folder that begins with the archive's name.
bool IsFileOfTheRollover(Platform& platform, const RunState& st, const RolloverFiles& files,
                         std::string_view archive_base) {
  if (HasDriveLetter(st.installation.count_file_path)) return false;
  const std::string count = platform.ToHost(st.installation.count_file_path);
  const auto identity = IdentityOf(count);
  if (!identity) return false;  // it does not open either
  for (const std::string* own : {&files.log, &files.copy, &files.temp_copy, &files.lock}) {
    if (IdentityOf(*own) == identity) return true;
  }
  if (archive_base.empty()) return false;
  for (const FileIdentity& archive : IdentitiesByPrefix(files.folder, std::string(archive_base))) {
    if (archive == *identity) return true;
  }
  const std::size_t slash = count.find_last_of('/');
  const std::string count_folder = slash == 0 ? "/" : count.substr(0, slash);
  const std::string count_name = UpperCase(count.substr(slash + 1));
  return IdentityOf(count_folder) == IdentityOf(files.folder) &&
         count_name.starts_with(UpperCase(archive_base));
}

}  // namespace

std::optional<FileStamp> CountFileStamp(Platform& platform, const Installation& installation) {
  const std::string& path = installation.count_file_path;
  if (path.empty() || HasDriveLetter(path)) return std::nullopt;
  return StampOf(platform.ToHost(path));
}

void DeleteCountFile(Platform& platform, TextFile& error_log, const RunState& st,
                     const RolloverFiles& files, std::string_view archive_base,
                     const std::optional<FileStamp>& stamp, bool resumed) {
  if (st.installation.count_file_path.empty()) return;
  // Resumed, a count file that is not the one recorded is the board's new
  // one, the recorded one deleted before: it stays, and that is no failure.
  // None recorded: there was none to delete, as the error log then says.
  if (resumed && !stamp) return LogCountFileKept(error_log, st);
  if (resumed && CountFileStamp(platform, st.installation) != stamp) return;
  if (IsFileOfTheRollover(platform, st, files, archive_base)) {
    return LogCountFileKept(error_log, st);
  }
  // Tested through a file of its own that is never left open.
  TextFile count_file(platform);
  count_file.SetName(st.installation.count_file_path);
  if (count_file.TryOpen() != 0) {
    LogCountFileKept(error_log, st);
    return;
  }
  // A count file that stays is no reason to stop the roll-over. One that
  // fails to close is not removed either; one removed stays removed after a
  // power loss once its folder is on the disk.
  if (const int error = count_file.TryClose(); error != 0) {
    return LogCountFileKept(error_log, st, NotedDetail(error));
  }
  if (const int error = count_file.TryRemove(); error != 0) {
    return LogCountFileKept(error_log, st, NotedDetail(error));
  }
  const std::string host = platform.ToHost(st.installation.count_file_path);
  const std::size_t slash = host.find_last_of('/');
  EndRunOn(SyncFolder(slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash)));
}

}  // namespace tavrimex
