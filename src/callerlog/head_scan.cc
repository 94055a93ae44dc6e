#include "callerlog/head_scan.h"

#include <string>

#include "calendar/rollover_gate.h"
#include "calendar/stamps.h"
#include "callerlog/log_folder.h"
#include "callerlog/log_identity.h"
#include "callerlog/log_records.h"
#include "callerlog/recovery.h"
#include "console/console.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

constexpr int kHighestNode = 999;
constexpr std::size_t kHeadLineCapacity = 255;

void TakeNodeNumber(Session& session) {
  RunState& st = session.state;
  // Taken from the path as the command line spelled it, before any lookup.
  const std::int32_t value = NodeNumberOfPath(st.log_name);
  if (value < 0 || value > kHighestNode) RaiseError(session, Condition::kNodeOutOfRange);
  st.node_number = value;
  st.node_text = std::to_string(value);
  st.node_digits = std::string(3 - st.node_text.size(), '0') + st.node_text;
}

void SplitPath(RunState& st) {
  LogPathParts parts = SplitLogPath(st.log_name);
  st.log_dir = std::move(parts.dir);
  st.log_name = std::move(parts.name);
}

// True when the first dated line of the log is a line of the day. Reads up
// to that line only; an empty log gives one empty line.
bool LogBeginsWithDay(Session& session) {
  RunState& st = session.state;
  const std::string log_date = LogDate(st.run_date);
  TextFile& log = session.input;
  log.Assign(st.log_dir + st.log_name);
  log.Reset(IoMode::kChecked);
  session.screen.MoveCursor(1, st.screen_row + 2);
  session.screen.ClearToLineEnd();
  session.console.SetColor(colour::kYellow);

  bool other_day = false;
  bool same_day = false;
  do {
    st.work_line = log.ReadLine(IoMode::kChecked, kHeadLineCapacity);
    same_day = IsLineOfDay(st.work_line, log_date);
    other_day = IsDatedLine(st.work_line) && !same_day;
  } while (!log.Eof(IoMode::kChecked) && !other_day && !same_day);
  log.Close(IoMode::kChecked);
  return same_day;
}

}  // namespace

void ScanLogHead(Session& session, FolderLock& lock) {
  TakeNodeNumber(session);
  SplitPath(session.state);
  // Nothing has been changed yet: a folder that cannot be locked leaves the
  // log, the count file and the archive as they are.
  TakeLogFolderTurn(session, lock);
  const Recovery found = RecoverInterruptedRewrite(session);
  if (!LogBeginsWithDay(session) && !Recovered(found)) return;
  // Already rolled today: show the dates below the status block and end
  // quietly, the cursor left below the banner box.
  ShowRolloverDates(session, "  Caller Date: ", 6);
  throw RunEnd{0};
}

}  // namespace tavrimex
