#pragma once

#include <optional>
#include <string_view>

#include "os/file_identity.h"

namespace tavrimex {

struct RolloverFiles;
struct RunState;
struct Session;

// The count file as it is before its deletion: what the journal records so
// that a resumed roll-over deletes that file and never one the board wrote
// anew. Nothing when the run names none, or it is not there.
std::optional<FileStamp> CountFileStamp(Session& session, const RunState& st);

// Deletes the count file the run names when it is still the file `stamp`
// recorded, and makes its folder durable. One that is not there, or cannot
// be deleted, or is a file of the roll-over (the log, its copy, the lock
// file, the archive `archive_base` just made) stays, and its line goes into
// the error log, unless `stamp` says the roll-over deleted it already.
void DeleteCountFile(Session& session, const RunState& st, const RolloverFiles& files,
                     std::string_view archive_base, const std::optional<FileStamp>& stamp,
                     bool resumed);

}  // namespace tavrimex
