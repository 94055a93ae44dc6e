#pragma once

#include "console/console.h"
#include "console/status_screen.h"
#include "os/platform.h"
#include "os/text_file.h"
#include "screen/screen.h"

namespace tavrimex {

// The roll-over's own state (callerlog/run_state.h). This layer never looks
// into it: the error catalogue and the exit handler are given what they
// report.
struct RunState;

// One run: its services (the platform, the screen with its console and the
// run's status screen), its three text files, and the roll-over's state.
struct Session {
  Session(Platform& platform_in, Screen& screen_in, RunState& state_in)
      : platform(platform_in),
        screen(screen_in),
        console(screen_in),
        status(screen_in, console),
        state(state_in),
        input(platform_in),
        output(platform_in),
        error_log(platform_in) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Platform& platform;
  Screen& screen;
  Console console;
  StatusScreen status;
  RunState& state;
  TextFile input;      // configuration file, caller log, temporary copy, fresh log
  TextFile output;     // temporary copy, then the trimmed caller log
  TextFile error_log;  // TAVRIMEX.ERR
};

}  // namespace tavrimex
