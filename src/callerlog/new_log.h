#pragma once

#include <string>

namespace tavrimex {

struct CallerLog;
class Journal;
struct RolloverFiles;
struct RolloverRecord;
struct RunState;
struct Session;

enum class NewLog {
  kTrimmed,  // the lines from the keep-from day on, behind the separator
  kFresh,    // the scheduled-event record alone
};

// The roll-over's step "count file deleted" on: cuts the caller log `log`,
// whose roll-over's files are `files`, to its lines from `record`'s
// keep-from day on (with the line before them) or writes a fresh log when it
// holds none, either through CALLER.$$$ (callerlog/copy_stage.h), each step
// recorded in `journal` until the roll-over is done.
NewLog WriteNewLog(Session& session, const RunState& st, const CallerLog& log,
                   const RolloverFiles& files, Journal& journal, const RolloverRecord& record);

// The run's one-line summary: "Tavrimex updated CALLER1 file".
std::string SummaryOf(const CallerLog& log, NewLog made);

}  // namespace tavrimex
