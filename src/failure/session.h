#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "os/platform.h"
#include "os/text_file.h"
#include "screen/screen.h"

namespace tavrimex {

// The program-wide variables. Each is set by one phase and only read by the
// later ones. They live at this layer because the error catalogue and the
// exit handler, which any phase may call, report from them.
struct RunState {
  std::string program_path;            // argv[0]: how the program was started
  std::vector<std::string> arguments;  // the command line, without the program

  std::string run_date;  // MM-DD-YYYY, taken once at the start
  std::string run_time;  // HH:MM:SS

  std::uint8_t saved_attr = 0x07;
  int screen_row = 1;             // row of the status block
  std::string home_dir;           // the program's folder, full, upper case, ending in "/"
  std::string archiver_command;   // configuration line 1, up to 255 characters
  std::string archiver_switches;  // configuration line 2, up to 24 characters
  std::string log_name;           // the caller log's path; after the head scan its file name
  std::string count_file_path;

  int node_number = 0;
  std::string node_text;    // node number in decimal
  std::string node_digits;  // node number in three digits
  std::string log_dir;      // the log's folder with its separator, or empty
  std::string archive_base;

  // The scratch line: the arguments pass through it to be upper-cased, it
  // holds the line last read from the caller log, and at the end the run's
  // one-line result.
  std::string work_line;
  std::string& summary() { return work_line; }
};

// One run: its services, its state and its three text files.
struct Session {
  explicit Session(Platform& platform_in, Screen& screen_in)
      : platform(platform_in),
        screen(screen_in),
        console(screen_in),
        input(platform_in),
        output(platform_in),
        error_log(platform_in) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Platform& platform;
  Screen& screen;
  Console console;
  RunState state;
  TextFile input;      // configuration file, caller log, temporary copy, fresh log
  TextFile output;     // temporary copy, then the trimmed caller log
  TextFile error_log;  // TAVRIMEX.ERR
};

}  // namespace tavrimex
