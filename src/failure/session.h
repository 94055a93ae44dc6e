#pragma once

#include <chrono>
#include <string>

#include "console/console.h"
#include "console/status_screen.h"
#include "os/platform.h"
#include "os/text_file.h"
#include "screen/screen.h"

namespace tavrimex {

// One run: its services (the platform, the screen with its console and the
// run's status screen) and its error log. What the phases find is handed
// from one to the next as parameters and results; every other file has an
// owner of its own where it is used.
struct Session {
  // How long a run waits for the lock of a log's folder before it gives up:
  // longer than any archiver takes over a month's log, and short enough that
  // a hung one does not hold every node of the folder for a day.
  static constexpr std::chrono::milliseconds kLockWaitLimit = std::chrono::minutes(10);

  Session(Platform& platform_in, Screen& screen_in)
      : platform(platform_in),
        screen(screen_in),
        console(screen_in),
        status(screen_in, console),
        error_log(platform_in) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Platform& platform;
  Screen& screen;
  Console console;
  StatusScreen status;
  TextFile error_log;  // TAVRIMEX.ERR
  // The tests shorten it.
  std::chrono::milliseconds lock_wait_limit = kLockWaitLimit;
  // A check of the set-up (`--check`): the catalogue writes no record and
  // draws nothing; it keeps its message in `failed_check` and ends the check.
  bool checking = false;
  std::string failed_check;
};

}  // namespace tavrimex
