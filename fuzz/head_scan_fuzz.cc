// The head scan's line tests, and the head scan over a whole log: the run
// ends as already rolled exactly when the log's first dated line is a line
// of the day, or when the log is one this day's trim wrote with a dated line
// kept from before the day; otherwise it goes on, the last line read kept
// in the scan's `last_line`.
//
// Input: the caller log's bytes (each of its lines, and the whole input as
// one line, also go through the line tests).

#include "callerlog/head_scan.h"
#include "callerlog/journal.h"
#include "callerlog/log_records.h"
#include "fuzz_target.h"
#include "log_model.h"
#include "os/folder_lock.h"
#include "test_run.h"

namespace tavrimex::fuzz {
namespace {

constexpr std::string_view kDay = "03-01-95";
constexpr std::size_t kHeadCapacity = 255;
using test::kStars;

void CheckLineTests(std::string_view line) {
  Check(IsSeparatorLine(line) == ModelSeparator(line), "IsSeparatorLine");
  Check(IsDatedLine(line) == ModelDated(line), "IsDatedLine");
  Check(IsLineOfDay(line, kDay) == ModelOfDay(line, kDay), "IsLineOfDay of the run's day");
  // Any line of 8 characters or more is a line of the day its start names.
  const std::string_view own = line.substr(0, 8);
  if (own.size() == 8) Check(IsLineOfDay(line, own), "IsLineOfDay of its own first 8");
}

struct Expected {
  bool rolled = false;
  std::string last_line;  // the last line the scan read
};

Expected ModelHeadScan(const std::vector<std::string>& lines) {
  Expected expected;
  // A log this day's trim wrote: the separator line, the line kept from
  // before the day, dated (the sign-off of a call before midnight), then the
  // day's first line.
  if (lines.size() >= 3 && lines[0] == kStars && ModelDated(lines[1]) &&
      !ModelOfDay(lines[1], kDay) && ModelOfDay(lines[2], kDay)) {
    return {true, lines[2].substr(0, kHeadCapacity)};
  }
  for (const std::string& whole : lines) {
    expected.last_line = whole.substr(0, kHeadCapacity);
    if (ModelOfDay(whole, kDay)) {
      expected.rolled = true;
      break;
    }
    if (ModelDated(whole)) break;
  }
  return expected;
}

}  // namespace

TAVRIMEX_FUZZ_TARGET(head_scan) {
  const std::vector<std::string> lines = ModelLines(input);
  CheckLineTests(input);
  for (const std::string& line : lines) CheckLineTests(line);

  test::TestRun run;
  run.session->console.DetectDisplay();
  RunState& st = run.state();
  st.run_date = {1995, 3, 1};
  st.run_time = {0, 5, 12};
  run.session->status.PlaceAt(5);
  st.installation.home_dir = run.dir.path() + "/";
  st.installation.log_path = "CALLER1";
  test::WriteFile(run.dir / "CALLER1", std::string(input));
  FolderLock lock;
  HeadScan found;
  const int code = test::ExitCodeOf([&] {
    Journal journal(lock, run.platform);
    found = ScanLogHead(*run.session, run.state(), lock, journal);
    if (!found.owed) throw RunEnd{0};  // already rolled
  });

  const Expected expected = ModelHeadScan(lines);
  Check(code == (expected.rolled ? 0 : test::kReturned),
        "head scan ended with " + std::to_string(code));
  const CallerLog& log = found.log;
  Check(log.node_number == 1 && log.dir.empty() && log.name == "CALLER1", "path split");
}

}  // namespace tavrimex::fuzz
