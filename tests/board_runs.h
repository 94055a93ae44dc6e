#pragma once

// End-to-end runs of the built program on a board of several nodes whose
// logs share one folder, as sysops keep them: runs on any day, runs cut off
// by a kill at a chosen system call (as a crash or a power cut cuts them
// off), and the board logging callers in between.

#include <functional>
#include <string>
#include <vector>

#include "pty_run.h"
#include "test_run.h"

namespace tavrimex::test {

// One system call of the program itself (not of its children), completed,
// as strace -y shows it: descriptors with the paths behind them.
struct Call {
  std::string name;
  std::string text;  // the whole line after the process id
};

// The strace of this machine; empty when there is none.
std::string StracePath();

// The calls of the first process in an strace -f log, each at the place
// where it returned (a call cut by another process's line resumes later).
std::vector<Call> CallsOfProgram(const std::string& trace_path);

// The days of the runs.
inline constexpr const char* kFirst = "1995-03-01 00:05:12";
inline constexpr const char* kFirstLater = "1995-03-01 09:30:00";
inline constexpr const char* kSecond = "1995-03-02 00:05:12";

// A board in a scratch folder: the program on PATH, beside a TAVRIMEX.CFG
// naming an archiver that copies the log into the archive whole or not at
// all and notes each run in board/RUNS; the nodes' logs board/CALLERn, and
// node 1's count file board/CALLS.SAV.
class BoardRuns {
 public:
  BoardRuns();
  BoardRuns(const BoardRuns&) = delete;
  BoardRuns& operator=(const BoardRuns&) = delete;

  // Whether this machine can run the board: the clock can be pinned, and
  // strace traces (for the runs that are cut off).
  bool usable() const { return usable_; }
  std::string board() const { return dir / "board"; }
  std::string Log(int node) const;

  // Node `node`'s run at `when` (node 1 with its count file).
  PipedResult Run(int node, const char* when);
  // The program's own calls, in order, in such a run on a copy of the board
  // as it stands; the board is left as it was.
  std::vector<Call> ListCalls(int node, const char* when);
  // The run killed at the call after the first of `calls` (a listing of the
  // same run) that `after` picks. True when it was killed there.
  bool RunKilledAfter(int node, const char* when, const std::vector<Call>& calls,
                      const std::function<bool(const Call&)>& after);
  // The run under strace with `strace_options` (after the program's own
  // calls are traced, through its path).
  PipedResult RunTraced(int node, const char* when, const std::vector<std::string>& strace_options);
  // How often the archiver has run.
  int ArchiverRuns() const;

  ScratchDir dir;

 private:
  RunOptions Options(int node, const char* when) const;
  bool usable_ = false;
  std::string strace_;
};

}  // namespace tavrimex::test
