#include "callerlog/head_scan.h"

#include <string>

#include "calendar/rollover_gate.h"
#include "calendar/stamps.h"
#include "callerlog/folder_turn.h"
#include "callerlog/journal.h"
#include "callerlog/log_folder.h"
#include "callerlog/log_identity.h"
#include "callerlog/log_records.h"
#include "callerlog/rollover.h"
#include "callerlog/run_state.h"
#include "console/status_screen.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

constexpr int kHighestNode = 999;
constexpr std::size_t kHeadLineCapacity = 255;

void TakeNodeNumber(Session& session, const RunState& st, CallerLog& found) {
  // Taken from the path as the command line spelled it, before any lookup.
  const std::int32_t value = NodeNumberOfPath(st.installation.log_path);
  if (value < 0 || value > kHighestNode) {
    RaiseError(session, Condition::kNodeOutOfRange, FactsOf(st));
  }
  found.node_number = value;
  found.node_text = std::to_string(value);
  found.node_digits = std::string(3 - found.node_text.size(), '0') + found.node_text;
}

void SplitPath(const RunState& st, CallerLog& found) {
  LogPathParts parts = SplitLogPath(st.installation.log_path);
  found.dir = std::move(parts.dir);
  found.name = std::move(parts.name);
}

// True when the first dated line of the log is a line of the day. Reads up
// to that line only; an empty log gives one empty line. A log that this day's
// trim wrote opens with the separator line and the line kept from before the
// day; when that line is dated (the sign-off of a call before midnight) the
// third line decides, so that a second run on the day changes nothing.
bool LogBeginsWithDay(Platform& platform, StatusScreen& status, const RunDate& date,
                      const CallerLog& found) {
  std::string line;
  const std::string log_date = LogDate(date);
  TextFile log(platform);
  log.SetName(found.path());
  log.Open();
  status.ScanningLog();

  bool other_day = false;
  bool same_day = false;
  bool opens_with_separator = false;
  std::string kept_line;  // the dated second line, while the third decides
  int number = 0;
  std::string scratch;
  std::string_view head;
  std::int64_t start = 0;
  // An empty log gives one empty line.
  bool more = log.NextLine(kHeadLineCapacity, scratch, head, start);
  for (;;) {
    line.assign(more ? head : std::string_view());
    ++number;
    same_day = IsLineOfDay(line, log_date);
    other_day = IsDatedLine(line) && !same_day;
    if (number == 1) opens_with_separator = line == kSeparatorLine;
    if (number == 2 && opens_with_separator && other_day) {
      kept_line = line;
      other_day = false;
    } else if (number == 3 && !kept_line.empty() && !same_day) {
      // Not a trimmed log: its first dated line is of another day, and it
      // stays the line the scan stopped at.
      line = std::move(kept_line);
      other_day = true;
    }
    if (other_day || same_day) break;
    more = log.NextLine(kHeadLineCapacity, scratch, head, start);
    if (!more) break;
  }
  log.Close();
  return same_day;
}

// The log's name in its folder, as the journal keys it.
std::string NameInFolder(const RolloverFiles& files) {
  return files.log.substr(files.log.find_last_of('/') + 1);
}

void ShowNothingOwed(Session& session, const RunDate& date) {
  session.status.ShowDates(date.day == 1 ? DatesShown::kAlreadyRolled : DatesShown::kNotRolloverDay,
                           DateText(date), DateText(NextRolloverDate(date)));
}

// A month the log was not rolled in, rolled now: said on the screen and in
// the error log, with the day it was owed.
void ShowCatchUp(Session& session, const RunState& st, const RolloverRecord& record) {
  const RunDate owed{record.month.year, record.month.month, 1};
  session.status.ShowRecovery("Rolled over the month owed since " + DateText(owed) + ": ",
                              record.archive);
  RecordRecovery(session, FactsOf(st),
                 {record.log + ": its roll-over owed since " + DateText(owed) +
                  " (its 1st had no run that finished it) made now, as " + record.archive});
}

void ShowResumed(Session& session, const RunState& st, const RolloverRecord& record) {
  session.status.ShowRecovery("Resumed the cut-off roll-over of ", record.log);
  RecordRecovery(session, FactsOf(st),
                 {record.log + ": its roll-over of " + DateText(record.date) + " into " +
                  record.archive + " had stopped at the step \"" +
                  std::string(StepName(record.step)) + "\"; resumed from there"});
}

std::optional<RolloverRecord> Owing(Session& session, const RunState& st, const HeadScan& scan,
                                    Journal& journal, bool head_scan) {
  const std::string name = NameInFolder(scan.files);
  const JournalState& state = journal.state();
  const int me = session.platform.ProcessId();
  switch (OwedFor(state, name, st.run_date)) {
    case Owed::kResume:
      ShowResumed(session, st, *state.OpenOf(name));
      return *state.OpenOf(name);
    case Owed::kRollover:
      return OpenRollover(st, scan.log, scan.files, me);
    case Owed::kCatchUp: {
      RolloverRecord record = OpenRollover(st, scan.log, scan.files, me);
      ShowCatchUp(session, st, record);
      return record;
    }
    case Owed::kHeadScan:
      if (head_scan && !LogBeginsWithDay(session.platform, session.status, st.run_date, scan.log)) {
        return OpenRollover(st, scan.log, scan.files, me);
      }
      return std::nullopt;
    case Owed::kLaterThanToday:
      session.status.ShowRecovery("Rolled over in a month after today's, by its journal: ", name);
      return std::nullopt;
    case Owed::kNothing:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

HeadScan ScanLogHead(Session& session, const RunState& st, FolderLock& lock, Journal& journal) {
  HeadScan scan;
  TakeNodeNumber(session, st, scan.log);
  SplitPath(st, scan.log);
  // Nothing has been changed yet: a folder that cannot be locked leaves the
  // log, the count file and the archive as they are. A copy stage that was
  // cut off is finished first, whichever log of the folder it was.
  scan.files = FilesOf(session.platform, scan.log);
  TakeTurnAndFinish(session, FactsOf(st), scan.files, lock, journal);
  scan.owed = Owing(session, st, scan, journal, true);
  if (!scan.owed) ShowNothingOwed(session, st.run_date);
  return scan;
}

std::optional<RolloverRecord> StillOwed(Session& session, const RunState& st, const HeadScan& scan,
                                        Journal& journal) {
  return Owing(session, st, scan, journal, false);
}

}  // namespace tavrimex
