/*
 * Builds a scratch board, runs the program on it with a pinned clock, plainly or under strace, and
 * turns strace's output into a list of calls. Plain and traced runs take their arguments and
 * environment from Options, so a listing matches a later run from the same board state.
 * RunKilledAfter relies on that: it works out from ListCalls' result which call to kill at.
 */
#include "board_runs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavrimex::test {

std::string StracePath() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

std::vector<Call> CallsOfProgram(const std::string& trace_path) {
  std::ifstream trace(trace_path);
  std::vector<Call> calls;
  std::string line, program;
  while (std::getline(trace, line)) {
    std::istringstream words(line);
    std::string pid;
    words >> pid;
    // The log opens with the program's own line, so its first process id is the program's and
    // lines of other ids are children's.
    if (program.empty()) program = pid;
    if (pid != program) continue;
    std::string text = line.substr(line.find_first_not_of(' ', pid.size()));
    // Only the resumed half is kept, so a split call counts once: "<... wait4 resumed>" gives the
    // name "wait4".
    if (text.ends_with("<unfinished ...>")) continue;
    std::string name;
    if (text.starts_with("<... ")) {
      name = text.substr(5, text.find(' ', 5) - 5);
    } else {
      name = text.substr(0, text.find('('));
    }
    calls.push_back({name, text});
  }
  return calls;
}

BoardRuns::BoardRuns() : strace_(StracePath()) {
  MakeDir(dir / "bin");
  MakeDir(board());
  ::symlink(TAVRIMEX_BINARY, (dir / "bin/tavrimex").c_str());
  WriteScript(dir / "bin/arch",
              "cp \"$2\" \"$1.part.$$\" && mv \"$1.part.$$\" \"$1\" && "
              "echo ran >> \"$(dirname \"$1\")/RUNS\"");
  WriteFile(dir / "bin/TAVRIMEX.CFG", dir / "bin/arch\r\n\r\n");
  Environment env;
  // This env is thrown away; pinning the clock here only tests whether it can be done.
  usable_ = !strace_.empty() && PinClock(env, kFirst);
}

std::string BoardRuns::Log(int node) const { return board() + "/CALLER" + std::to_string(node); }

RunOptions BoardRuns::Options(int node, const char* when) const {
  RunOptions options;
  options.env = BaseEnvironment();
  options.env["PATH"] = dir / "bin:/usr/bin:/bin";
  options.env["TZ"] = "UTC";
  // LeakSanitizer cannot run under ptrace; a sanitized build goes without.
  options.env["ASAN_OPTIONS"] = "detect_leaks=0";
  PinClock(options.env, when);
  options.cwd = dir.path();
  options.args = {"board/CALLER" + std::to_string(node)};
  if (node == 1) options.args.push_back("board/CALLS.SAV");
  return options;
}

PipedResult BoardRuns::Run(int node, const char* when) {
  return RunPiped(dir / "bin/tavrimex", Options(node, when));
}

PipedResult BoardRuns::RunTraced(int node, const char* when,
                                 const std::vector<std::string>& strace_options) {
  RunOptions options = Options(node, when);
  options.argv0 = "strace";
  options.args.insert(options.args.begin(), dir / "bin/tavrimex");
  // Inserted in front of the program's path, giving strace's options, the program, then its
  // arguments.
  options.args.insert(options.args.begin(), strace_options.begin(), strace_options.end());
  return RunPiped(strace_, options);
}

std::vector<Call> BoardRuns::ListCalls(int node, const char* when) {
  namespace fs = std::filesystem;
  const std::string saved = dir / "saved-board";
  // The copy below would fail on files left by an earlier listing.
  fs::remove_all(saved);
  fs::copy(board(), saved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The run changes the real board, and only that folder is restored; what it writes to bin stays.
  RunTraced(node, when, {"-f", "-qq", "-y", "-o", dir / "listing"});
  // Put back in place: a file both hold gets its bytes back in its own
  // inode, as the journal binds a log by its inode.
  for (const fs::directory_entry& entry : fs::directory_iterator(board())) {
    if (!fs::exists(fs::symlink_status(saved + "/" + entry.path().filename().string()))) {
      fs::remove_all(entry.path());
    }
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(saved)) {
    const fs::path to = fs::path(board()) / entry.path().filename();
    if (entry.is_regular_file() && !entry.is_symlink() &&
        fs::is_regular_file(fs::symlink_status(to))) {
      WriteFile(to.string(), ReadFile(entry.path().string()));
    } else {
      // Entries the run deleted or changed in kind are made anew, with a new inode.
      fs::remove_all(to);
      fs::copy(entry.path(), to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
  }
  fs::remove_all(saved);
  return CallsOfProgram(dir / "listing");
}

bool BoardRuns::RunKilledAfter(int node, const char* when, const std::vector<Call>& calls,
                               const std::function<bool(const Call&)>& after) {
  std::size_t at = 0;
  while (at < calls.size() && !after(calls[at])) ++at;
  // Nothing was picked, or no call follows the picked one to be killed at.
  if (at + 1 >= calls.size()) return false;
  // strace counts the calls of one name: the k-th of its kind.
  const std::string& name = calls[at + 1].name;
  int k = 0;
  // For fsync, rename, fsync with the rename picked, the next call is the second fsync, so k is 2.
  for (std::size_t i = 0; i <= at + 1; ++i) k += calls[i].name == name;
  // Without -f only the program is traced, so children's calls cannot upset the count.
  RunTraced(node, when,
            {"-qq", "-o", dir / "killed", "-e", "trace=" + name, "-e",
             "inject=" + name + ":signal=KILL:when=" + std::to_string(k)});
  std::ifstream trace(dir / "killed");
  std::stringstream text;
  text << trace.rdbuf();
  return text.str().find("killed by SIGKILL") != std::string::npos;
}

int BoardRuns::ArchiverRuns() const {
  if (!Exists(board() + "/RUNS")) return 0;
  const std::string runs = ReadFile(board() + "/RUNS");
  return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
}

}  // namespace tavrimex::test
