#include "run/run_sequence.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "callerlog/folder_turn.h"
#include "callerlog/head_scan.h"
#include "callerlog/journal.h"
#include "callerlog/log_folder.h"
#include "callerlog/log_identity.h"
#include "callerlog/rollover.h"
#include "callerlog/run_state.h"
#include "console/status_screen.h"
#include "failure/error_catalogue.h"
#include "failure/exit_handler.h"
#include "failure/session.h"
#include "os/dos_error.h"
#include "os/error_detail.h"
#include "os/folder_lock.h"
#include "os/run_end.h"
#include "os/run_identity.h"
#include "run/startup.h"

namespace tavrimex {
namespace {

// The phases in order. Gives the exit code of an expected end (a day that
// is not the first of a month, a log already rolled, a completed run); every
// other end is thrown.
// `turn` is the log folder's lock, taken by the head scan; `stamp` gets the
// run's stamp once it is taken.
int RunPhases(Session& session, const CommandLine& command_line, FolderLock& turn,
              std::string& stamp) {
  if (AnswerOption(session, command_line)) return 0;
  RunState st;
  session.status.Started();
  const RunStamp taken = TakeStamp(session.platform);
  st.run_date = taken.date;
  st.run_time = taken.time;
  stamp = StampText(taken.date, taken.time);
  std::optional<Installation> installation = StartUp(session, command_line, taken);
  if (!installation) return 0;
  st.installation = std::move(*installation);
  // Run as root in a folder another account may write, the roll-over acts
  // as the folder's owner; the error log stays the run's own.
  const FolderAccount account =
      AccountOfFolder(session, FactsOf(st), SplitLogPath(st.installation.log_path).dir);
  const ActingAs acting(account);
  Journal journal(turn, session.platform);
  const HeadScan scan = ScanLogHead(session, st, turn, journal);
  if (!scan.owed) return 0;
  if (account.verdict == FolderAccount::Verdict::kActAsOwner) {
    session.status.ShowRecovery("The roll-over acts as the folder's owner: ", account.name);
  }
  std::string summary;
  for (std::optional<RolloverRecord> owed = scan.owed; owed;
       owed = StillOwed(session, st, scan, journal)) {
    summary = RollOver(session, st, scan.log, scan.files, journal, turn, std::move(*owed));
  }
  // The copy is gone: the roll-over of this log is over.
  turn.Release();
  session.status.ShowSummary(summary);
  return 0;
}

// What an unexpected end was about: the failure's own detail, else the
// last one the system noted for its number, else what the number means.
std::string UnexpectedEndDetail(const CommandLine& command_line, int exit_code,
                                const std::string& detail) {
  Installation node;
  node.node_label = NodeLabel(command_line);
  std::string what = detail.empty() ? NotedDetail(exit_code) : detail;
  if (what.empty()) what = DosErrorName(exit_code);
  return WithNode(node, what);
}

// What a break that ended the run was: the signal, where one is known, and
// the step it stopped; empty for a break that already said so (one during
// the archiver).
std::string BreakDetail(Session& session, const std::string& detail) {
  if (!detail.empty()) return detail;
  const int signal_number = session.screen.BreakSignal();
  std::string what = "stopped by " + (signal_number != 0 ? SignalName(signal_number) : "a break");
  if (!session.status.step().empty()) what.append(" ").append(session.status.step());
  return what;
}

}  // namespace

RunOutcome RunSequence(Session& session, const CommandLine& command_line) {
  int exit_code = 0;
  std::string detail;
  std::string stamp = RunFacts().stamp;  // for the exit handler's record
  // Runs on the logs of one folder take turns over the whole roll-over. The
  // lock outlives the exit handler, which may still write out the log a
  // failed run leaves open.
  FolderLock turn;
  // The one place where an end of the run is caught: every phase either
  // returns or throws RunEnd, and all of them meet the exit handler here.
  try {
    exit_code = RunPhases(session, command_line, turn, stamp);
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
    detail = end.detail;
  } catch (const std::bad_alloc&) {
    exit_code = dos::kNotEnoughMemory;
  } catch (const std::logic_error&) {
    // A number or a text outside its range: the board's "value out of range".
    exit_code = dos::kRangeError;
  } catch (const std::exception&) {
    exit_code = dos::kGeneralFailure;
  }
  RunOutcome outcome;
  // A catalogue error has reported its detail already; a break says what
  // stopped the run, and where.
  if (exit_code == dos::kUserBreak) detail = BreakDetail(session, detail);
  if (exit_code == 1) outcome.details.push_back(detail);
  if (exit_code > 1)
    outcome.details.push_back(UnexpectedEndDetail(command_line, exit_code, detail));
  const std::string record_detail =
      exit_code > 1 && !outcome.details.empty() ? outcome.details.back() : std::string();
  // A record the working folder cannot take goes to the program's folder.
  const std::string fallback = exit_code > 1 ? RecordsHome(session, command_line) : std::string();
  outcome.exit_code = ExitHandler(session, exit_code, stamp, record_detail, fallback);
  if (outcome.exit_code != exit_code) {
    // The record could not be written: that is said too.
    outcome.details.push_back(UnexpectedEndDetail(command_line, outcome.exit_code, {}));
  }
  return outcome;
}

}  // namespace tavrimex
