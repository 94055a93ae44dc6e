// A roll-over's archiving and trim over any log: the archive holds the log
// exactly as it was, the log ends as exactly the kept lines (the separator,
// the line before the first line of the day unless it is empty or a
// separator, then everything from that line on) or, without a line of the
// day, as the fresh log; no copy is left behind.
//
// Input: the caller log's bytes. The archiver is the host's own stand-in: it
// copies the log to the archive when the run starts it.

#include <algorithm>
#include <filesystem>
#include <optional>

#include "callerlog/archiver.h"
#include "callerlog/caller_log.h"
#include "callerlog/folder_turn.h"
#include "callerlog/log_folder.h"
#include "fuzz_target.h"
#include "log_model.h"
#include "os/folder_lock.h"
#include "test_run.h"

namespace tavrimex::fuzz {
namespace {

using test::kStars;

const std::string kFreshLog = test::FreshLogOfNode1();

std::string ModelTrim(const std::vector<ModelLine>& lines) {
  std::size_t first = 0;
  while (first < lines.size() && !ModelDatedFromMarch1995(lines[first].text)) ++first;
  if (first == lines.size()) return kFreshLog;
  std::string kept = kStars + "\r\n";
  if (first > 0 && !lines[first - 1].text.empty() && !ModelSeparator(lines[first - 1].text)) {
    --first;
  }
  for (std::size_t i = first; i < lines.size(); ++i) kept += lines[i].text + lines[i].end;
  return kept;
}

class ArchivingHost : public test::FakeHost {
 public:
  std::string log, archive;
  int runs = 0;
  ProgramResult RunProgram(const std::string&, const std::vector<std::string>&,
                           const ChildOptions&) override {
    ++runs;
    std::filesystem::copy_file(log, archive, std::filesystem::copy_options::overwrite_existing);
    return {};
  }
};

struct Roll {
  test::ScratchDir dir;
  ArchivingHost host;
  Platform platform{host};
  Screen screen{25, ScreenModel::kColorMode};
  test::FakeBreak brk;
  RunState state;
  CallerLog log{"", "CALLER1", 1, "1", "001"};
  const std::string archive_base = "0295C001";
  Session session{platform, screen};

  Roll() {
    host.cwd = dir.path();
    host.env["COMSPEC"] = "/bin/sh";
    host.log = dir / "CALLER1";
    host.archive = dir / "0295C001";
    screen.SetBreakSource(&brk);
    session.console.DetectDisplay();
    test::MakeDir(dir / "HOME");
    RunState& st = state;
    st.run_date = {1995, 3, 1};
    st.run_time = {0, 5, 12};
    session.status.PlaceAt(5);
    st.installation.home_dir = "HOME/";
    st.installation.archiver_command = "archive";
    st.installation.log_path = "CALLER1";
  }
};

}  // namespace

TAVRIMEX_FUZZ_TARGET(trim) {
  Roll roll;
  const std::string original(input);
  test::WriteFile(roll.host.log, original);
  FolderLock lock;
  std::string summary;
  const int code = test::ExitCodeOf(
      [&] { summary = test::RollOverFrom(roll.session, roll.state, roll.log, lock, false); });
  Check(code == test::kReturned, "the roll-over ended with " + std::to_string(code));
  Check(roll.host.runs == 1, "the archiver ran " + std::to_string(roll.host.runs) + " times");
  Check(test::ReadFile(roll.host.archive) == original, "the archive is not the whole log");
  const std::vector<ModelLine> lines = ModelLinesWithEnds(original);
  Check(test::ReadFile(roll.host.log) == ModelTrim(lines), "the log is not the kept lines");
  Check(!test::Exists(roll.dir / "CALLER.$$$"), "the copy was left");
  const bool has_day = std::any_of(lines.begin(), lines.end(), [](const ModelLine& line) {
    return ModelDatedFromMarch1995(line.text);
  });
  Check(
      summary == (has_day ? "Tavrimex updated CALLER1 file" : "Tavrimex wrote a new CALLER1 file"),
      "summary");
}

}  // namespace tavrimex::fuzz
