#pragma once

#include "os/host.h"

namespace tavrimex {

// The machine itself: local time from the system clock, the process's
// environment and working folder, statvfs, fork and exec.
class PosixHost : public Host {
 public:
  // Takes the default handling of SIGCHLD, so that the exit status of every
  // child is the program's to wait for.
  PosixHost();
  DateTime Now() override;
  std::string GetEnv(const std::string& name) override;
  std::string CurrentDir() override;
  std::int64_t FreeSpace(const std::string& host_path) override;
  // The child gets the default disposition of every signal; the program ignores
  // SIGINT and SIGQUIT while it waits, so that a Ctrl-C meant for the child
  // does not end the run in the middle, and takes its own handling back after.
  ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                           std::optional<unsigned> withheld) override;
};

}  // namespace tavrimex
