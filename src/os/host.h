#pragma once

#include <cstdint>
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
struct ProgramResult {
  int exit_word = 0;
  int service_error = 0;
  int signal = 0;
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
  // Absolute host path of the working folder, without a trailing "/".
  virtual std::string CurrentDir() = 0;
  // Bytes available to the program on the file system that holds the
  // nearest existing folder of `host_path`; -1 when it cannot be asked.
  virtual std::int64_t FreeSpace(const std::string& host_path) = 0;
  // Runs `program` (a host path) with `args` (argv[1..]) in the working
  // folder and waits for it; with `withheld`, the child's file-mode mask
  // takes away those permission bits as well as the program's own.
  virtual ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                   std::optional<unsigned> withheld) = 0;
};

}  // namespace tavrimex
