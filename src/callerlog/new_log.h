#pragma once

#include <optional>
#include <string>

#include "calendar/stamps.h"

namespace tavrimex {

struct CallerLog;
class Journal;
class Platform;
struct RolloverFiles;
struct RolloverRecord;
class Screen;
class StatusScreen;

enum class NewLog {
  kTrimmed,  // the lines from the keep-from day on, behind the separator
  kFresh,    // the scheduled-event record alone
};

// The roll-over's step "count file deleted" on: cuts the caller log `log`,
// whose roll-over's files are `files`, to its lines from `record`'s
// keep-from day on (with the line before them) or writes a fresh log when it
// holds none, either through CALLER.$$$ (callerlog/copy_stage.h), each step
// recorded in `journal` until the roll-over is done. The fresh log's record
// is the run's of `stamp`. Nothing when the fresh log could not be written
// out (the catalogue's kNewLogCloseFailed, the log as it was or whole from
// CALLER.$$$ for the next run); other failures end the run.
struct NewLogServices {
  Platform& platform;
  Screen& screen;
  StatusScreen& status;
};
[[nodiscard]] std::optional<NewLog> WriteNewLog(const NewLogServices& services,
                                                const RunStamp& stamp, const CallerLog& log,
                                                const RolloverFiles& files, Journal& journal,
                                                const RolloverRecord& record);

// The run's one-line summary: "Tavrimex updated CALLER1 file".
std::string SummaryOf(const CallerLog& log, NewLog made);

}  // namespace tavrimex
