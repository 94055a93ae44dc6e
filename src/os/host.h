#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrimex {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The outcome of running a child program. `exit_word` has the child's exit
// status in its low byte and how it ended in the high byte (0 normally, 1
// when SIGINT ended it, 2 for any other signal). `service_error` is the DOS
// number of a start that failed (2, 5 or 8), else 0. `signal` is the
// signal that ended the child, else 0; its exit status is then the low byte.
// `stopped_by` is the break signal (SIGINT, SIGQUIT, SIGTERM, SIGHUP) that
// the run got while it waited and that ended the child's whole process
// tree, else 0.
struct ProgramResult {
  int exit_word = 0;
  int service_error = 0;
  int signal = 0;
  int stopped_by = 0;
};

// How a child program is started.
struct ChildOptions {
  // The child's file-mode mask takes away these permission bits as well as
  // the program's own.
  std::optional<unsigned> withheld = {};
  // A descriptor the child keeps open across its exec (the folder's lock
  // file, whose lock then lasts as long as any process of the child's tree
  // holds it), or -1.
  int inherited_fd = -1;
  // Called once, in the run, right after the child started and before the
  // wait; may be empty. When it throws, the child's tree is ended and waited
  // for before the exception goes on.
  std::function<void(int pid)> started = {};
};

// What the run takes from the machine besides its files: the clock, the
// environment, the working folder, free space and child programs. The real
// one is PosixHost; tests derive from it to pin the clock, the environment
// and the working folder while the files stay real.
class Host {
 public:
  virtual ~Host() = default;
  virtual DateTime Now() = 0;
  // Empty when the variable is not set.
  virtual std::string GetEnv(const std::string& name) = 0;
  // Absolute host path of the working folder, without a trailing "/";
  // empty when the working folder is gone (removed while the run stood in
  // it), where no relative path leads anywhere.
  virtual std::string CurrentDir() = 0;
  // Bytes available to the program on the file system that holds the
  // nearest existing folder of `host_path`; -1 when it cannot be asked.
  virtual std::int64_t FreeSpace(const std::string& host_path) = 0;
  // Runs `program` (a host path) with `args` (argv[1..]) in the working
  // folder, in a process group of its own, and waits for it (see
  // ChildOptions).
  virtual ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                   const ChildOptions& options) = 0;
};

}  // namespace tavrimex
