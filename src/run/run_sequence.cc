#include "run/run_sequence.h"

#include <new>
#include <stdexcept>

#include "calendar/archive_name.h"
#include "callerlog/archiver.h"
#include "callerlog/head_scan.h"
#include "callerlog/rewrite_log.h"
#include "console/console.h"
#include "failure/exit_handler.h"
#include "failure/session.h"
#include "os/dos_error.h"
#include "os/folder_lock.h"
#include "os/run_end.h"
#include "run/startup.h"

namespace tavrimex {
namespace {

void ClosingSummary(Session& s) {
  RunState& st = s.state;
  s.screen.MoveCursor(2, st.screen_row);
  s.console.ColorWriteLine(Colour::kWhite, "Normal Program Termination!");
  s.console.SetColor(Colour::kYellow);
  st.screen_row += 2;
  s.screen.MoveCursor(2, st.screen_row);
  s.console.WriteLine(st.summary());
  st.screen_row += 4;
  s.screen.MoveCursor(1, st.screen_row);
  s.console.WriteLine();
}

}  // namespace

int RunSequence(Session& session) {
  int exit_code = 0;
  // Runs on the logs of one folder take turns over the whole roll-over. The
  // lock outlives the exit handler, which may still write out the log a
  // failed run leaves open.
  FolderLock turn;
  // The one place where an end of the run is caught: every phase either
  // returns or throws RunEnd, and all of them meet the exit handler here.
  try {
    StartUp(session);
    ScanLogHead(session, turn);
    MakeArchiveBase(session);
    RunArchiver(session);
    RewriteLog(session, turn);
    ClosingSummary(session);
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
  } catch (const std::bad_alloc&) {
    exit_code = dos::kNotEnoughMemory;
  } catch (const std::logic_error&) {
    // A number or a text outside its range: the board's "value out of range".
    exit_code = dos::kRangeError;
  } catch (const std::exception&) {
    exit_code = dos::kGeneralFailure;
  }
  return ExitHandler(session, exit_code);
}

}  // namespace tavrimex
