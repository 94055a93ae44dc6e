/*
 * Rehearses the caller log's next roll-over and turns what it finds into report lines, or into an
 * exit code and error lines when something stops it. CheckSetUp takes the option off the arguments
 * and hands the rest to Checks, which works through installation, node, folder, journal and log,
 * and runs the archiver last. WhatIsOwed combines the journal with the head of the log to settle
 * the day, the archive name and the date to keep from, and these feed the later report lines and
 * the trial. A step that fails throws, so the lines reported before it stay in the report and
 * CheckSetUp words the failure.
 */
#include "run/set_up_check.h"

#include <cstdint>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "calendar/archive_name.h"
#include "calendar/rollover_gate.h"
#include "calendar/stamps.h"
#include "callerlog/archiver.h"
#include "callerlog/caller_log.h"
#include "callerlog/folder_turn.h"
#include "callerlog/journal.h"
#include "callerlog/log_folder.h"
#include "callerlog/log_identity.h"
#include "callerlog/log_records.h"
#include "callerlog/rollover.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/access_check.h"
#include "os/byte_file.h"
#include "os/dos_error.h"
#include "os/error_detail.h"
#include "os/file_identity.h"
#include "os/run_end.h"
#include "os/text_file.h"
#include "run/startup.h"

namespace tavrimex {
namespace {

constexpr std::string_view kCheckOption = "--check";
constexpr int kHighestNode = 999;
// The archiver's trial packs the log's first lines, at most this many bytes
// of them (a log whose first line is longer gives that line whole).
constexpr std::size_t kTrialBytes = 4096;
constexpr std::size_t kHeadCapacity = 255;

// The report's lines: "what: finding".
void Say(std::vector<std::string>& report, std::string_view what, std::string_view finding) {
  std::string line(what);
  line += ": ";
  line += finding;
  report.push_back(std::move(line));
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The log's first lines, as the trial copy holds them.
std::string LogStart(const std::string& host_log) {
  ByteFile log;
  EndRunOn(log.Open(host_log, ByteFile::Access::kRead));
  std::string start(kTrialBytes, '\0');
  std::size_t got = 0;
  EndRunOn(log.ReadAt(0, start.data(), start.size(), got));
  // Drops the zero bytes the buffer was made with beyond what was read; otherwise a log of 100
  // bytes would go into the trial as 4096.
  start.resize(got);
  // A read that fills the buffer may end inside a line, so it is cut back to just after the last
  // newline: a newline at index 4000 leaves 4001 bytes. A shorter read is taken as the whole log
  // and kept as it is, even if its last line has no newline.
  if (const std::size_t last = start.rfind('\n'); got == kTrialBytes && last != std::string::npos) {
    start.resize(last + 1);
  }
  EndRunOn(log.Close());
  return start;
}

// What the log's lines say for a roll-over that keeps from `keep_from`:
// how many lines it has, how many would be kept, and whether its first
// dated line is of `today` (a log this day's roll-over already trimmed
// opens with the separator and, when dated, the line kept from before).
struct LogLines {
  std::uint64_t lines = 0;
  std::uint64_t kept = 0;
  bool begins_with_today = false;
};
LogLines ReadLogLines(Platform& platform, const std::string& host_log, const RunDate& keep_from,
                      const RunDate& today) {
  LogLines found;
  TextFile log(platform);
  log.SetHostName(host_log);
  log.Open();
  std::string scratch;
  std::string_view head;
  std::int64_t start = 0;
  bool keeping = false;
  bool decided = false;
  bool opens_with_separator = false;
  const std::string today_key = LogDate(today);
  while (log.NextLine(kHeadCapacity, scratch, head, start)) {
    ++found.lines;
    if (found.lines == 1) opens_with_separator = head == kSeparatorLine;
    const bool dated = IsDatedLine(head);
    if (!decided && dated) {
      const bool of_today = IsLineOfDay(head, today_key);
      if (of_today || !(found.lines == 2 && opens_with_separator)) {
        decided = true;
        found.begins_with_today = of_today;
      }
    }
    if (!keeping && IsLineDatedFrom(head, keep_from)) keeping = true;
    if (keeping) ++found.kept;
  }
  log.Close();
  return found;
}

// The roll-over that the next run on its day makes, as far as the journal
// and the log's head tell today.
struct NextRollover {
  bool today = false;
  RunDate date;
  // The name without its extension, which the archiver adds.
  std::string archive;
  // Lines from the first one of this day or later stay in the new log.
  RunDate keep_from;
  // May be empty, in which case Checks leaves out the brackets behind the date.
  std::string why;
};

NextRollover WhatIsOwed(const JournalState& journal, const std::string& log_name,
                        const CallerLog& log, const RunDate& today, bool begins_with_today) {
  NextRollover next;
  const RunDate first{today.year, today.month, 1};
  next.date = NextRolloverDate(today);
  switch (OwedFor(journal, log_name, today)) {
    case Owed::kResume: {
      // Relies on OwedFor answering kResume only when the journal has an open record for this log.
      // The archive name and the keep date come from that record, and the early return keeps the
      // lines after the switch from replacing them with values worked out from today.
      const RolloverRecord& open = *journal.OpenOf(log_name);
      next.today = true;
      next.archive = open.archive;
      next.keep_from = KeepFrom(open);
      next.why = "the roll-over of " + DateText(open.date) + " stopped at its step " +
                 Quoted(StepName(open.step)) + "; the next run of this log finishes it";
      return next;
    }
    case Owed::kRollover:
      next.today = true;
      next.why = "today is the 1st";
      break;
    case Owed::kCatchUp:
      next.today = true;
      next.why = "the month was not rolled over on its 1st: the next run catches it up";
      break;
    // Here the head of the log decides: when it already begins with today's lines nothing is due
    // today, and the date from NextRolloverDate stands. This is the one case that uses
    // begins_with_today.
    case Owed::kHeadScan:
      next.today = !begins_with_today;
      next.why =
          begins_with_today ? "the log already begins with today's lines" : "today is the 1st";
      break;
    case Owed::kLaterThanToday:
      next.why =
          "the journal says it was rolled over in a month after today's: is the clock right?";
      break;
    case Owed::kNothing:
      next.why = journal.RolledIn(log_name) ? "rolled over this month already" : "";
      break;
  }
  // The archive is named for the day the roll-over runs, while the lines are kept from the 1st of
  // the month. A catch-up on 15 March gets an archive name for 15 March but keeps from 1 March.
  // When nothing is due today, both dates are the one NextRolloverDate gave.
  if (next.today) next.date = today;
  next.archive = ArchiveBaseFor(next.date, log.node_digits);
  next.keep_from = next.today ? first : next.date;
  return next;
}

// The folder's journal, as the next run finds it: a copy stage that was cut
// off is finished first by whichever run of the folder comes.
std::string JournalFinding(const JournalState& journal) {
  if (journal.open.empty() && journal.rolled.empty()) return "empty";
  std::string finding;
  for (const auto& [log, month] : journal.rolled) {
    if (!finding.empty()) finding += "; ";
    // The month is written without a leading zero, so March 2024 reads 3-2024.
    finding += log + " last rolled over in " + std::to_string(month.month) + "-" +
               std::to_string(month.year);
  }
  for (const RolloverRecord& open : journal.open) {
    if (!finding.empty()) finding += "; ";
    finding += "the roll-over of " + open.log + " of " + DateText(open.date) + " stopped at " +
               Quoted(StepName(open.step));
    if (IsCopyStage(open.step)) finding += " (the next run of any log of the folder finishes it)";
  }
  return finding;
}

// The folder takes the copy and the lock, the log opens for writing, and no
// copy's name leads to the log itself: what the 1st checks before the
// archiver, asked without creating anything.
void CheckFolder(const RolloverFiles& files) {
  ByteFile writable;
  EndRunOn(writable.Open(files.log, ByteFile::Access::kWrite));
  EndRunOn(writable.Close());
  EndRunOn(CheckFolderTakesEntries(files.folder));
  const auto log = IdentityOf(files.log);
  for (const std::string* name : {&files.copy, &files.temp_copy, &files.lock}) {
    // Files are compared by identity and not by name, so a link to the log under another name is
    // caught before the roll-over could write over the log through it. Testing log first keeps two
    // empty answers from counting as a match.
    if (log && IdentityOf(*name) == log) {
      throw RunEnd{dos::kAccessDenied, *name + ": leads to the caller log itself"};
    }
    EndRunOn(CheckWritableIfThere(*name));
  }
}

// The configured archiver run for real on `start` (the log's first lines)
// under the log's own name in a scratch folder, as the 1st runs it on the
// log; its archive looked at. Gives what it made; the folder goes with the
// scope, whatever ends it.
std::string TryArchiver(Session& session, RunFacts& facts, const std::string& log_name,
                        const std::string& start, const std::string& archive_base) {
  Platform& platform = session.platform;
  const Installation& in = facts.installation;
  ScratchFolder scratch(platform.GetEnv("TMPDIR"), "tavrimex-check");
  EndRunOn(scratch.error());
  const std::string log_copy = scratch.path() + "/" + log_name;
  {
    std::ofstream out(log_copy, std::ios::binary);
    out.write(start.data(), static_cast<std::streamsize>(start.size()));
    // Closed before the stream is tested, because buffered bytes may fail to reach the disk only
    // at this point. The archiver, a separate program, also needs the whole copy on disk before it
    // starts.
    out.close();
    if (!out) throw RunEnd{dos::kAccessDenied, log_copy + ": the trial copy could not be written"};
  }
  session.screen.CheckBreak();
  // The whole archiver command goes to the interpreter as one argument after -c, so the
  // interpreter splits it into words.
  const std::vector<std::string> args = {
      "-c", ArchiverCommandLine(in.archiver_command, in.archiver_switches,
                                scratch.path() + "/" + archive_base, log_copy)};
  const ProgramResult run = platform.RunProgram(ArchiverInterpreter(platform), args, {});
  // The ways a run can end are looked at in turn: stopped by a signal, a service error, then a
  // nonzero exit word. A signal counts as a user break and not as a failed archiver, so it has to
  // be tested first.
  if (run.stopped_by != 0) {
    throw RunEnd{dos::kUserBreak,
                 "stopped by " + SignalName(run.stopped_by) + " during the archiver's trial"};
  }
  if (run.service_error != 0) {
    facts.detail = NotedDetail(run.service_error);
    RaiseError(session, Condition::kArchivingFailed, facts);
  }
  if (run.exit_word != 0) {
    facts.detail = "the archiver " + ProgramEndText(run) + " in its trial on a copy of the log's " +
                   "first " + std::to_string(start.size()) + " bytes";
    RaiseError(session, Condition::kArchiverExitCode, facts);
  }
  // Searched by prefix because the extension is the archiver's choice. Several files may match,
  // and the finding lists each with its size.
  std::vector<std::string> made;
  EndRunOn(EntriesByPrefix(scratch.path(), archive_base, made));
  std::string finding;
  for (const std::string& path : made) {
    const auto stamp = StampOf(path);
    if (!finding.empty()) finding += ", ";
    finding += path.substr(path.find_last_of('/') + 1) + " (" +
               std::to_string(stamp ? stamp->size : 0) + " bytes)";
    if (stamp && stamp->size == 0) {
      facts.detail = "the archiver exited with 0 and left " +
                     path.substr(scratch.path().size() + 1) + " empty in its trial";
      RaiseError(session, Condition::kArchivingFailed, facts);
    }
  }
  if (made.empty()) {
    facts.detail = "the archiver exited with 0 in its trial but made no file named " +
                   archive_base + "... beside the log";
    RaiseError(session, Condition::kArchivingFailed, facts);
  }
  std::ifstream kept(log_copy, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  // The copy must still be there and match byte for byte, which catches an archiver that moves
  // files into its archive. An empty log makes start empty, and a deleted copy would read as empty
  // too, so the comparison alone would miss that case; is_open tells them apart.
  if (!kept.is_open() || after != start) {
    facts.detail = "the archiver removed or changed the log it was given in its trial: the 1st " +
                   std::string("would lose the log");
    RaiseError(session, Condition::kArchivingFailed, facts);
  }
  return "exited with 0 and made " + finding + " from a copy of the log's first " +
         std::to_string(start.size()) + " bytes in " + scratch.path() + " (removed)";
}

void Checks(Session& session, const CommandLine& command_line, std::vector<std::string>& report) {
  Platform& platform = session.platform;
  // Taken once and used throughout, so a check that runs past midnight still reasons about a
  // single day.
  const RunStamp stamp = TakeStamp(platform);
  RunFacts facts;
  facts.stamp = StampText(stamp.date, stamp.time);
  // A reference into facts, so what FindInstallation puts there is seen through it.
  Installation& in = facts.installation;
  FindInstallation(session, command_line, facts);
  Say(report, "Checked on", DateText(stamp.date) + ", nothing of the board changed");
  Say(report, "Program folder", platform.ToHost(in.home_dir));
  Say(report, "Archiver (TAVRIMEX.CFG line 1)", in.archiver_command);
  Say(report, "Switches (line 2)", in.archiver_switches.empty() ? "none" : in.archiver_switches);

  CallerLog log;
  const std::int32_t node = NodeNumberOfPath(in.log_path);
  // Has to come before the padding below, which relies on RaiseError not returning. Node 7 becomes
  // 007, but a four-digit number would make the unsigned 3 - size wrap round to a huge count.
  if (node < 0 || node > kHighestNode) RaiseError(session, Condition::kNodeOutOfRange, facts);
  log.node_number = node;
  log.node_text = std::to_string(node);
  log.node_digits = std::string(3 - log.node_text.size(), '0') + log.node_text;
  LogPathParts parts = SplitLogPath(in.log_path);
  log.dir = std::move(parts.dir);
  log.name = std::move(parts.name);
  const RolloverFiles files = FilesOf(platform, log);
  std::int64_t size = 0;
  {
    ByteFile sized;
    EndRunOn(sized.Open(files.log, ByteFile::Access::kRead));
    EndRunOn(sized.Size(size));
    EndRunOn(sized.Close());
  }
  Say(report, "Caller log",
      files.log + ", node " + log.node_text + ", " + std::to_string(size) + " bytes; " +
          std::to_string(platform.FreeSpace(in.log_path)) + " bytes free beside it");
  CheckFolder(files);
  Say(report, "Log folder", files.folder + " takes CALLER.$$$ and TAVRIMEX.LCK");
  session.screen.CheckBreak();

  const JournalState journal = LookAtFolderJournal(platform, log.dir);
  Say(report, "Journal (TAVRIMEX.LCK)", JournalFinding(journal));
  // The journal is asked by the name in the host path. Without a slash, npos + 1 wraps to 0 and
  // the whole path is taken.
  const std::string name_in_folder = files.log.substr(files.log.find_last_of('/') + 1);
  // The head is read before the roll-over's month is known: today's 1st
  // keeps from today, any other day's next 1st from that day.
  const RunDate first{stamp.date.year, stamp.date.month, 1};
  const LogLines today_lines = ReadLogLines(platform, files.log, first, stamp.date);
  const NextRollover next =
      WhatIsOwed(journal, name_in_folder, log, stamp.date, today_lines.begins_with_today);
  // A second pass, because the keep date is known only now; from the first pass just
  // begins_with_today is used, which does not depend on the keep date. On 20 May with nothing due,
  // the date is 1 June and kept stays 0 unless the log holds a line dated that late.
  const LogLines lines = ReadLogLines(platform, files.log, next.keep_from, stamp.date);

  std::string when = next.today ? "today, " + DateText(next.date) : DateText(next.date);
  if (!next.why.empty()) when += " (" + next.why + ")";
  Say(report, "Next roll-over", when);
  Say(report, "Archive", files.folder + "/" + next.archive + " plus the archiver's extension");
  if (lines.kept > 0) {
    Say(report, "New log",
        "the " + std::to_string(lines.kept) + " of " + std::to_string(lines.lines) +
            " lines from the first dated " + DateText(next.keep_from) + " or later, behind a " +
            "separator line");
  } else {
    Say(report, "New log",
        "a fresh log (no line dated " + DateText(next.keep_from) + " or later" +
            (next.today ? ")" : " yet; lines the board logs on that day before the run are kept)"));
  }
  if (in.count_file_path.empty()) {
    Say(report, "Count file", "none named");
  } else {
    const std::string host_count = platform.ToHost(in.count_file_path);
    // A count file that is not there is reported but does not fail the check.
    if (platform.FindFirst(in.count_file_path, attr::kSearchAll).error == 0) {
      Say(report, "Count file", host_count + ", deleted on the roll-over");
    } else {
      Say(report, "Count file",
          host_count + " is not there now: the roll-over notes that in TAVRIMEX.ERR and goes on");
    }
  }
  session.screen.CheckBreak();
  const std::string start = LogStart(files.log);
  // Added before the trial, so the report says that the archiver ran even when the trial throws.
  report.push_back(
      "Warning: the configured archiver really ran now, on a copy of the log's start, as below.");
  Say(report, "Archiver trial", TryArchiver(session, facts, log.name, start, next.archive));
  session.screen.CheckBreak();
  // Reached only when no step above has thrown, so this line in the report means that the whole
  // check got through.
  report.push_back("The roll-over of " + files.log +
                   (next.today ? " today" : " on " + DateText(next.date)) + " will go through.");
}

}  // namespace

bool AsksForCheck(const CommandLine& command_line) {
  // Only the first argument counts; the option in a later place does not ask for a check.
  return !command_line.arguments.empty() && command_line.arguments.front() == kCheckOption;
}

// Needs at least one argument, as AsksForCheck makes sure when it gives true, since erasing from
// an empty vector is undefined. The option is erased from a copy, and the caller's command line
// stays whole.
CheckReport CheckSetUp(Session& session, const CommandLine& command_line) {
  CheckReport out;
  // Set before the first check runs and not cleared here.
  session.checking = true;
  CommandLine checked = command_line;
  checked.arguments.erase(checked.arguments.begin());
  // Only the label is filled in, which is for WithNode below; the installation that Checks finds
  // is local to it and gone once an exception arrives here.
  Installation node;
  node.node_label = NodeLabel(checked);
  int code = 0;
  std::string detail;
  try {
    Checks(session, checked, out.report);
    return out;
  } catch (const RunEnd& end) {
    code = end.exit_code;
    detail = end.detail;
  } catch (const std::bad_alloc&) {
    code = dos::kNotEnoughMemory;
  } catch (const std::logic_error&) {
    code = dos::kRangeError;
  } catch (const std::exception&) {
    code = dos::kGeneralFailure;
  }
  // A break keeps its own exit code, while every other failure ends with 1. Unwinding has already
  // destroyed the trial's ScratchFolder by now, so the message can speak of its removal as done.
  if (code == dos::kUserBreak) {
    out.exit_code = dos::kUserBreak;
    out.errors.push_back(
        WithNode(node, (detail.empty() ? std::string("stopped by a break") : detail) +
                           "; the check's scratch folder is removed, nothing was changed"));
    return out;
  }
  out.exit_code = 1;
  // Code 1 is worded by the check's name in session.failed_check, with the detail on a line of its
  // own. Other codes are shown as a numbered error with its name.
  if (code == 1) {
    out.errors.push_back("check failed: " + session.failed_check);
    out.errors.push_back(detail);
  } else {
    out.errors.push_back("check failed: Error: " + std::to_string(code) + " (" +
                         std::string(DosErrorName(code)) + ")");
    // Falls back from the thrown detail to the one noted for the code, and then to the error's
    // name, so the second line has some text even for an exception that carried none, such as
    // bad_alloc.
    std::string what = detail.empty() ? NotedDetail(code) : detail;
    if (what.empty()) what = DosErrorName(code);
    out.errors.push_back(WithNode(node, what));
  }
  return out;
}

}  // namespace tavrimex
