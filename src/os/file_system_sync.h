#pragma once

#include <string>
#include <string_view>

namespace tavrimex {

// Writes out everything still held in memory for the file system that holds
// `host_folder` (syncfs). A child program such as the archiver leaves its
// files to the system's own pace; this makes them durable before the run
// goes on to change what they were made from. Gives 0 or a DOS number.
int SyncFileSystem(const std::string& host_folder);

// Makes the files of `host_folder` whose names begin with `prefix`,
// ignoring ASCII case, durable, then the folder's entries: what an archiver
// wrote there under the archive's name, and no other file's unwritten data.
// `found` tells whether there was any such file. Gives 0 or a DOS number.
int SyncFilesByPrefix(const std::string& host_folder, std::string_view prefix, bool& found);

// Makes the entries of `host_folder` durable (fsync of the folder), so that
// a file just created or renamed in it is found under its new name after a
// power loss. Gives 0 or a DOS number.
int SyncFolder(const std::string& host_folder);

}  // namespace tavrimex
