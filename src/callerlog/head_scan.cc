#include "callerlog/head_scan.h"

#include <string>

#include "calendar/rollover_gate.h"
#include "calendar/stamps.h"
#include "callerlog/folder_turn.h"
#include "callerlog/log_folder.h"
#include "callerlog/log_identity.h"
#include "callerlog/log_records.h"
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
// `line` gets the line the scan stopped at.
bool LogBeginsWithDay(Platform& platform, StatusScreen& status, const RunDate& date,
                      const CallerLog& found, std::string& line) {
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

}  // namespace

HeadScan ScanLogHead(Session& session, const RunState& st, FolderLock& lock) {
  HeadScan scan;
  TakeNodeNumber(session, st, scan.log);
  SplitPath(st, scan.log);
  // Nothing has been changed yet: a folder that cannot be locked leaves the
  // log, the count file and the archive as they are. A rewrite that was cut
  // off is finished first, whichever log of the folder it was; a log so
  // made whole begins with the day.
  scan.files = FilesOf(session.platform, scan.log);
  TakeTurnAndFinish(session, FactsOf(st), scan.files, lock);
  scan.to_roll =
      !LogBeginsWithDay(session.platform, session.status, st.run_date, scan.log, scan.last_line);
  if (scan.to_roll) return scan;
  // Already rolled today: show the dates below the status block and end
  // quietly, the cursor left below the banner box.
  const RunDate& date = st.run_date;
  session.status.ShowDates(DatesShown::kAlreadyRolled, DateText(date),
                           DateText(NextRolloverDate(date)));
  return scan;
}

}  // namespace tavrimex
