#include "failure/error_catalogue.h"

#include <string>

#include "console/console.h"
#include "failure/session.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

// A message is one text of 255 characters; a longer composite keeps its
// beginning. Titles are never cut, so a long path shows whole.
constexpr std::size_t kMessageCapacity = 255;
constexpr int kTitleRow = 2;
constexpr int kSecondLineRow = 4;

// What a condition shows besides the common ending. The help screen of
// kBadCommandLine has no title and is drawn by ShowHelp.
struct Entry {
  std::string title;             // centred on row 2, yellow
  std::string_view second_line;  // centred on row 4, yellow, when not empty
  std::string_view log_line;     // extra error log line, when not empty
  std::string message;
};

Entry Describe(const RunFacts& facts, Condition condition) {
  const Installation& in = facts.installation;
  const std::string& log_path = in.log_path;
  switch (condition) {
    case Condition::kBadCommandLine:
      return {{}, {}, {}, "Command line option Error. Option(s) omitted!"};
    case Condition::kSelfNotFound:
      return {
          "Program search for self error!", {}, {}, "Could not locate TAVRIMEX.EXE's directory!"};
    case Condition::kConfigMissing:
      return {"TAVRIMEX.CFG not found in current directory.",
              {},
              {},
              "Error Opening TAVRIMEX.CFG. File not found!"};
    case Condition::kArchivingFailed:
      return {"Archiving Error!", {}, {}, "Error archiving " + log_path};
    case Condition::kFreeSpaceShort:
      return {"Archiving Free Space Error!",
              {},
              "Free space must be equal to CALLERn",
              log_path + ". Free space<<"};
    case Condition::kNodeOutOfRange:
      return {"Caller ID Error!", {}, {}, "CALLER ID must be in range of 0 to 999"};
    case Condition::kConfigReadFailed:
      return {in.home_dir + "TAVRIMEX.CFG Error!",
              {},
              {},
              in.home_dir + "TAVRIMEX.CFG error closing file!"};
    case Condition::kLogNotFound:
      return {log_path + " not located!", "File was either moved or deleted!",
              "Tavrimex did not perform any operations!",
              "*** WARNING *** File " + log_path + " not located"};
    case Condition::kNewLogCloseFailed:
      return {log_path + " Error!", {}, {}, log_path + " error closing new file!"};
    case Condition::kArchiverExitCode:
      return {in.archiver_command + " Error!",
              {},
              {},
              in.archiver_command + " had exit error. Check operation manually!"};
    case Condition::kFolderBusy:
      return {facts.subject + " busy!",
              {},
              "Tavrimex did not perform any operations!",
              facts.subject + " held by another run" +
                  (facts.holder > 0 ? " (process " + std::to_string(facts.holder) + ")" : "") +
                  ". Try again later!"};
    case Condition::kRolloverUnfinished:
      return {facts.subject + " Error!", "Its cut-off roll-over cannot be finished.",
              "CALLER.$$$ and TAVRIMEX.LCK were left as they were.",
              "Roll-over of " + facts.subject +
                  " cut off. Check CALLER.$$$ and TAVRIMEX.LCK manually!"};
  }
  return {};
}

// The help screen: how the command line is made up.
void ShowHelp(Session& s) {
  Console& c = s.console;
  Screen& screen = s.screen;
  c.CenterLine(kTitleRow, "You have made a command line option error!");

  screen.MoveCursor(10, 4);
  c.ColorWrite(Colour::kLightCyan, "Syntax: ");
  c.ColorWrite(Colour::kWhite, "TAVRIMEX");
  c.ColorWrite(Colour::kYellow, " C:\\PCB\\MAIN\\CALLER1");
  c.ColorWriteLine(Colour::kWhite, " [C:\\PCB\\LOGS\\CALLS.SAV]");

  screen.MoveCursor(10, 6);
  c.ColorWrite(Colour::kWhite, "C:\\PCB\\MAIN\\CALLER1");
  c.ColorWrite(Colour::kYellow, " is path and file name for CALLERn file.");

  screen.MoveCursor(21, 7);
  c.BracketWrite("(destination of CALLERn when archived)");

  screen.MoveCursor(11, 9);
  c.ColorWrite(Colour::kWhite, "C:\\PCB\\LOGS\\CALLS.SAV");
  c.ColorWrite(Colour::kYellow, " is the optional path and file name of");
  // Still in the yellow of row 9.
  c.CenterLine(10, "your CALLS.SAV file. May be numbered as needed.");
}

void ShowLines(Session& s, const Entry& entry) {
  s.console.ColorCenterLine(Colour::kYellow, kTitleRow, entry.title);
  if (!entry.second_line.empty()) {
    s.console.ColorCenterLine(Colour::kYellow, kSecondLineRow, entry.second_line);
  }
}

// Opens the error log for appending; a log that does not open for reading
// is created first, beginning with a separator line.
void OpenErrorLog(Session& s, const std::string& home_dir) {
  TextFile& log = s.error_log;
  log.SetName(home_dir + std::string(kErrorLogName));
  if (log.TryOpen() != 0) {
    log.Create();
    log.WriteLine(kSeparatorLine);
  }
  log.Append();
}

}  // namespace

void RaiseError(Session& session, Condition condition, const RunFacts& facts) {
  Console& c = session.console;
  TextFile& log = session.error_log;

  // A record is written whole: a break from its header to its last line
  // waits until the record is complete.
  const bool break_check = session.screen.break_check();
  session.screen.SetBreakCheck(false);
  OpenErrorLog(session, facts.installation.home_dir);
  log.WriteLine("Tavrimex Error: " + facts.stamp);

  session.screen.ClearScreen();
  c.SetColor(Colour::kLightRed);

  Entry entry = Describe(facts, condition);
  if (condition == Condition::kBadCommandLine) {
    ShowHelp(session);
  } else {
    ShowLines(session, entry);
  }
  if (!entry.log_line.empty()) log.WriteLine(entry.log_line);
  if (entry.message.size() > kMessageCapacity) entry.message.resize(kMessageCapacity);

  c.WriteLine();
  c.ColorCenterLine(Colour::kBlinkingLightRed, session.screen.CursorRow(), entry.message);
  c.WriteLine();
  c.ColorCenterLine(Colour::kLightRed, session.screen.CursorRow(), "Program Aborted!");

  log.WriteLine(entry.message);
  log.WriteLine(kSeparatorLine);
  log.Close();
  session.screen.SetBreakCheck(break_check);
  session.screen.CheckBreak();

  c.DrawBanner(BannerPlacement::kCentred);
  throw RunEnd{1};
}

void RecordRecovery(Session& session, const RunFacts& facts,
                    const std::vector<std::string>& lines) {
  TextFile& log = session.error_log;
  const bool break_check = session.screen.break_check();
  session.screen.SetBreakCheck(false);
  OpenErrorLog(session, facts.installation.home_dir);
  log.WriteLine("Tavrimex Recovery: " + facts.stamp);
  for (const std::string& line : lines) log.WriteLine(line);
  log.WriteLine(kSeparatorLine);
  log.Close();
  session.screen.SetBreakCheck(break_check);
  session.screen.CheckBreak();
}

}  // namespace tavrimex
