#pragma once

#include <optional>
#include <string_view>

#include "os/file_identity.h"

namespace tavrimex {

struct Installation;
class Platform;
struct RolloverFiles;
struct RunState;
class TextFile;

// The count file as it is before its deletion: what the journal records so
// that a resumed roll-over deletes that file and never one the board wrote
// anew. Nothing when the run names none, or it is not there.
std::optional<FileStamp> CountFileStamp(Platform& platform, const Installation& installation);

// Deletes the count file the run names when it is still the file `stamp`
// recorded, and makes its folder durable. One that is not there, or is a
// file of the roll-over (the log, its copy, the lock file, the archive
// `archive_base` just made), stays and its line goes into `error_log`
// (TAVRIMEX.ERR in the program's folder), unless `stamp` says the roll-over
// deleted it already; one that cannot be deleted stays, as the board's.
void DeleteCountFile(Platform& platform, TextFile& error_log, const RunState& st,
                     const RolloverFiles& files, std::string_view archive_base,
                     const std::optional<FileStamp>& stamp, bool resumed);

}  // namespace tavrimex
