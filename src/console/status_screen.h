#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "screen/screen.h"

namespace tavrimex {

// Why the run shows the two date lines instead of rolling over.
enum class DatesShown {
  kNotRolloverDay,  // not the first of a month
  kAlreadyRolled,   // the caller log begins with the day
};

// Who holds a folder's lock, as far as its journal and the system tell.
struct LockHolder {
  int run = 0;        // the holding run's process, 0 when not known
  int archiver = 0;   // its archiver's, 0 when none is known
  std::string log;    // whose roll-over it is making, empty when not known
  std::string step;   // how far it has come
  std::string since;  // HH:MM:SS of its last step
};

// The run's status screen: every row, column and colour of what a run shows
// on its way. The status block starts on the row the cursor was on when the
// run began (or where the banner pushed it); the phases only report what
// happens, in order.
//
//   row R      Working... / Using: command / Updating: log / Normal Program Termination!
//   row R + 2  On: log. Please wait! / the line counter / the summary
//   row R + 3  a finished recovery of a cut-off roll-over
//   rows R + 4 to R + 7  the banner
class StatusScreen {
 public:
  StatusScreen(Screen& screen, Console& console) : screen_(screen), console_(console) {}

  // Saves the attribute, detects the display, hides the cursor and shows
  // "Working..." on the cursor's row, which becomes the block's row.
  void Started();
  // Instead of a run, the program's name and version at the cursor (the
  // cursor left visible); the exit handler ends the line.
  void ShowVersion(std::string_view version);
  // The banner below the block, from the block's row wherever the cursor
  // was left (a recovery row shown before it stays above it). The block's
  // row follows the screen when the banner scrolled it.
  void ShowBanner();
  // The run's date and the next roll-over date, then the cursor below.
  void ShowDates(DatesShown why, std::string_view date, std::string_view next);
  // The head scan reads the log; what follows is yellow.
  void ScanningLog();
  void Archiving(std::string_view command, std::string_view log_path);
  void Updating(std::string_view log_name);
  // The line counter from 0 on a cleared row; StartCount also turns the
  // counter yellow.
  void StartCount();
  void RestartCount();
  // Adds `lines` to the count and writes the digits that changed.
  void AddToCount(std::uint64_t lines);
  // Looks for a break with the cursor after the whole number, so that its
  // "^C" follows the count instead of covering its digits.
  void CheckBreakAfterCount();
  // A cursor left behind the counter's digits (a run that ended while it
  // counted) goes to the start of the next row, for the report that
  // follows.
  void LeaveCountRow();
  void ShowSummary(std::string_view summary);

  // The run waits for the folder's lock `lock_file`, held by `holder`: said
  // on the second line (the numbers first, so that the row never cuts
  // them), drawn at once, and a break looked for; called again and again
  // while the wait lasts.
  void WaitingForLock(std::string_view lock_file, const LockHolder& holder);
  // The wait is over: its line is cleared.
  void EndWaitingForLock();
  // What a finished recovery did, on its own row: `what` in white, `log` in
  // yellow. Rows are scrolled in where the block has none below it.
  void ShowRecovery(std::string_view what, std::string_view log);

  // What the run was doing by the last phase shown, as a stop names it:
  // "while the log was scanned"; empty before Started. A phase's rows count
  // once they are written, so a break taken while they are written was
  // made before that phase began.
  std::string_view step() const { return step_; }

  int row() const { return row_; }
  // Puts the block on `row`, as Started does for the cursor's row.
  void PlaceAt(int row) { row_ = row; }

 private:
  Screen& screen_;
  Console& console_;
  int row_ = 1;
  // The counter counts past any 16-bit limit and is shown as it is. It runs
  // over logs of millions of lines, so it counts in its decimal digits and
  // writes only those that changed; the screen then holds exactly what
  // writing the whole number would leave.
  std::string digits_;   // empty for 0
  std::string waiting_;  // the waiting line shown, empty when none
  std::string_view step_;
};

}  // namespace tavrimex
