#pragma once

namespace tavrimex {

struct CallerLog;
struct RunDate;
struct Session;

// What the look for an interrupted rewrite found.
enum class Recovery {
  kNone,          // no CALLER.$$$
  kStaleCopy,     // a CALLER.$$$ of another day, or not the program's: the trim replaces it
  kCopyErased,    // the log had been written back whole; only the copy was left
  kLogRewritten,  // the log was written again from the copy
};

// True when the log was found mid-roll-over and made whole: its roll-over is
// done, and no archiver may run over it again.
inline bool Recovered(Recovery found) {
  return found == Recovery::kCopyErased || found == Recovery::kLogRewritten;
}

// Run under the folder's lock, before the head scan, on the run's `date`. A temporary copy left
// behind is removed. A CALLER.$$$ of this day's roll-over (it begins with the
// separator line and holds a line of the day among its first four lines) is
// the whole new log of a run that was cut off: when it is a prefix of the
// log, or equal to it, the log had been written back and the copy is erased;
// otherwise the log is written again from it, whatever it held, and the copy
// erased. Failures end the run with their DOS numbers.
Recovery RecoverInterruptedRewrite(Session& session, const CallerLog& log, const RunDate& date);

}  // namespace tavrimex
