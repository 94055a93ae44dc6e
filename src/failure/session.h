#pragma once

#include "console/console.h"
#include "console/status_screen.h"
#include "os/platform.h"
#include "os/text_file.h"
#include "screen/screen.h"

namespace tavrimex {

// One run: its services (the platform, the screen with its console and the
// run's status screen) and its three text files. What the phases find is
// handed from one to the next as parameters and results.
struct Session {
  Session(Platform& platform_in, Screen& screen_in)
      : platform(platform_in),
        screen(screen_in),
        console(screen_in),
        status(screen_in, console),
        input(platform_in),
        output(platform_in),
        error_log(platform_in) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Platform& platform;
  Screen& screen;
  Console console;
  StatusScreen status;
  TextFile input;      // configuration file, caller log, temporary copy, fresh log
  TextFile output;     // temporary copy, then the trimmed caller log
  TextFile error_log;  // TAVRIMEX.ERR
};

}  // namespace tavrimex
