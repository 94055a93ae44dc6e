#pragma once

#include <optional>
#include <string>

#include "callerlog/rollover_record.h"

namespace tavrimex {

struct CallerLog;
class FolderLock;
class Journal;
struct JournalState;
struct RolloverFiles;
struct RunState;
struct Session;

// What a log's journal entry owes on a day.
enum class Owed {
  kNothing,         // rolled this month, or no entry and not the 1st
  kLaterThanToday,  // rolled in a month after today's: a clock set wrong
  kResume,          // a roll-over of its own stopped before its copy
  kRollover,        // the 1st, rolled in an earlier month
  kCatchUp,         // another day, rolled in an earlier month: a missed 1st
  kHeadScan,        // the 1st and no entry: the log's head decides
};
Owed OwedFor(const JournalState& state, const std::string& log_name, const RunDate& today);

// A new roll-over of `log` by the run `st`, at its first step: the month
// it rolls in is today's, its archive named after the month before.
RolloverRecord OpenRollover(const RunState& st, const CallerLog& log, const RolloverFiles& files,
                            int run_process);

// The roll-over of `log` from the step `record` has reached, to the end,
// each step recorded in `journal` (its folder's lock held in `lock`) before
// the next begins: the archiver (again, where it had not ended with 0),
// the count file (only where not yet deleted, only the file recorded), the
// new log through CALLER.$$$. Gives the run's one-line summary.
std::string RollOver(Session& session, const RunState& st, const CallerLog& log,
                     const RolloverFiles& files, Journal& journal, FolderLock& lock,
                     RolloverRecord record);

}  // namespace tavrimex
