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
  // The child gets the default disposition of every signal but SIGTTIN and
  // SIGTTOU, which it ignores, in a process group of its own. A break signal
  // to the run while it waits (SIGINT, SIGQUIT, SIGTERM, SIGHUP) ends the
  // child's whole group, first by SIGTERM, then by SIGKILL; the wait ends
  // once the group is gone, and the break is raised again for the run's own
  // handling. A stop of the run stops the group too (screen/stop_signal.h).
  ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options) override;
};

}  // namespace tavrimex
