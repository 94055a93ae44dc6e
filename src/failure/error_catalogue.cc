#include "failure/error_catalogue.h"

#include <string>

#include "console/console.h"
#include "failure/session.h"
#include "os/error_detail.h"
#include "os/platform.h"
#include "os/run_end.h"
#include "os/run_identity.h"

namespace tavrimex {
namespace {

// A message is one text of 255 characters; a longer composite keeps its
// beginning. Titles are never cut, so a long path shows whole.
constexpr std::size_t kMessageCapacity = 255;
constexpr int kTitleRow = 2;
constexpr int kSecondLineRow = 4;

// A title is centred on one row.
constexpr std::size_t kTitleRoom = 78;

// `text` cut to `room` characters, the cut marked by "...".
std::string CutText(std::string_view text, std::size_t room) {
  if (text.size() <= room) return std::string(text);
  return std::string(text.substr(0, room - 3)) + "...";
}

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
      // The message names the folder looked in: the program's folder is
      // not always the one the sysop thinks (a bare name found along PATH).
      return {"TAVRIMEX.CFG not found in current directory.",
              {},
              {},
              "Error Opening " + in.home_dir + "TAVRIMEX.CFG. File not found!"};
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
    case Condition::kArchiverExitCode: {
      // However long the command, the title keeps to its row and the
      // message to its capacity with its ending whole: what the sysop must
      // do stays readable.
      constexpr std::string_view kTitleEnd = " Error!";
      constexpr std::string_view kMessageEnd = " had exit error. Check operation manually!";
      return {CutText(in.archiver_command, kTitleRoom - kTitleEnd.size()) + std::string(kTitleEnd),
              {},
              {},
              CutText(in.archiver_command, kMessageCapacity - kMessageEnd.size()) +
                  std::string(kMessageEnd)};
    }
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
    case Condition::kRolloverRefused:
      return {facts.subject + " Error!",
              "Tavrimex did not perform any operations!",
              {},
              "Roll-over of " + facts.subject + " refused. Check its folder manually!"};
    case Condition::kConfigInvalid:
      return {in.home_dir + "TAVRIMEX.CFG Error!",
              {},
              {},
              in.home_dir + "TAVRIMEX.CFG " + facts.config_problem + "!"};
  }
  return {};
}

// What failed, in the system's terms, when the caller gave no detail.
std::string DefaultDetail(const RunFacts& facts, Condition condition) {
  const Installation& in = facts.installation;
  switch (condition) {
    case Condition::kBadCommandLine:
      return "no caller log named (usage: tavrimex CALLERLOG [COUNTFILE])";
    case Condition::kSelfNotFound:
      return "the program's own file is neither in the working folder nor along PATH: start it "
             "by its path";
    case Condition::kArchivingFailed:
      return "the archiver could not be started";
    case Condition::kNodeOutOfRange:
      return in.log_path + ": the number that ends the name is not a node from 0 to 999";
    case Condition::kLogNotFound:
      return in.log_path + ": not found";
    case Condition::kArchiverExitCode:
      return in.archiver_command + ": the archiver failed";
    case Condition::kFolderBusy:
      return facts.subject + ": locked by another run" +
             (facts.holder > 0 ? " (process " + std::to_string(facts.holder) + ")" : "");
    case Condition::kRolloverUnfinished:
    case Condition::kRolloverRefused:
    case Condition::kConfigMissing:
    case Condition::kConfigReadFailed:
    case Condition::kNewLogCloseFailed:
    case Condition::kFreeSpaceShort:
    case Condition::kConfigInvalid:
      break;
  }
  // A failure of the system: the last one noted is this step's.
  return LastNotedDetail();
}

// Until TAVRIMEX.CFG is found the program's folder may be any folder (a
// system folder when it was found along PATH): nothing is written there.
std::string ErrorLogFolder(const Installation& in, Condition condition) {
  return condition == Condition::kConfigMissing ? std::string() : in.home_dir;
}

// The help screen: how the command line is made up, under `title`.
void ShowHelp(Session& s, std::string_view title) {
  Console& c = s.console;
  Screen& screen = s.screen;
  c.CenterLine(kTitleRow, title);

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

// Opens the error log of `folder` for appending; a log that does not open
// for reading is created first, beginning with a separator line.
void OpenErrorLog(Session& s, const std::string& folder) {
  TextFile& log = s.error_log;
  log.SetName(folder + std::string(kErrorLogName));
  if (log.TryOpen() != 0) {
    log.Create();
    log.WriteLine(kSeparatorLine);
  }
  log.Append();
}

}  // namespace

std::optional<std::string> RecordFolder(Platform& platform, std::string_view folder,
                                        std::string_view fallback) {
  if (!folder.empty()) return std::string(folder);
  const std::string working = platform.host().CurrentDir();
  if (!working.empty() && working != "/") return std::string();
  if (!fallback.empty()) return std::string(fallback);
  return std::nullopt;
}

std::string WithNode(const Installation& installation, std::string_view what) {
  std::string text;
  if (!installation.node_label.empty()) text = installation.node_label + ": ";
  return text.append(what);
}

void ShowHelpScreen(Session& session) {
  session.screen.ClearScreen();
  session.console.SetColor(Colour::kLightRed);
  ShowHelp(session, "Tavrimex rolls a caller log over on the first of a month.");
  session.console.WriteLine();
  session.console.DrawBanner(BannerPlacement::kCentred);
}

void RaiseError(Session& session, Condition condition, const RunFacts& facts) {
  // The error log is the run's own file, in the program's folder.
  const OwnIdentity own;
  Console& c = session.console;
  TextFile& log = session.error_log;
  const Installation& in = facts.installation;
  const std::string detail =
      WithNode(in, facts.detail.empty() ? DefaultDetail(facts, condition) : facts.detail);

  if (session.checking) {
    Entry entry = Describe(facts, condition);
    session.failed_check = std::move(entry.message);
    if (session.failed_check.size() > kMessageCapacity) {
      session.failed_check.resize(kMessageCapacity);
    }
    throw RunEnd{1, detail};
  }
  // A record is written whole: a break from its header to its last line
  // waits until the record is complete.
  const bool break_check = session.screen.break_check();
  session.screen.SetBreakCheck(false);
  const std::optional<std::string> folder =
      RecordFolder(session.platform, ErrorLogFolder(in, condition));
  const auto record = [&](std::string_view line) {
    if (folder) log.WriteLine(line);
  };
  if (folder) OpenErrorLog(session, *folder);
  record("Tavrimex Error: " + facts.stamp);

  session.screen.ClearScreen();
  c.SetColor(Colour::kLightRed);

  Entry entry = Describe(facts, condition);
  if (condition == Condition::kBadCommandLine) {
    ShowHelp(session, "You have made a command line option error!");
  } else {
    ShowLines(session, entry);
  }
  if (!entry.log_line.empty()) record(entry.log_line);
  if (entry.message.size() > kMessageCapacity) entry.message.resize(kMessageCapacity);

  c.WriteLine();
  c.ColorCenterLine(Colour::kBlinkingLightRed, session.screen.CursorRow(), entry.message);
  c.WriteLine();
  c.ColorCenterLine(Colour::kLightRed, session.screen.CursorRow(), "Program Aborted!");

  record(entry.message);
  record(detail);
  record(kSeparatorLine);
  if (folder) log.Close();
  session.screen.SetBreakCheck(break_check);
  session.screen.CheckBreak();

  c.DrawBanner(BannerPlacement::kCentred);
  throw RunEnd{1, detail};
}

void RecordRecovery(Session& session, const RunFacts& facts,
                    const std::vector<std::string>& lines) {
  const OwnIdentity own;
  TextFile& log = session.error_log;
  const bool break_check = session.screen.break_check();
  session.screen.SetBreakCheck(false);
  if (const auto folder = RecordFolder(session.platform, facts.installation.home_dir)) {
    OpenErrorLog(session, *folder);
    log.WriteLine("Tavrimex Recovery: " + facts.stamp);
    for (const std::string& line : lines) log.WriteLine(line);
    log.WriteLine(kSeparatorLine);
    log.Close();
  }
  session.screen.SetBreakCheck(break_check);
  session.screen.CheckBreak();
}

}  // namespace tavrimex
