#pragma once

#include <string>

namespace tavrimex {

// What start-up finds out about the program's installation and the command
// line. Board paths, upper case; a field not yet found is empty.
struct Installation {
  std::string home_dir;           // the program's folder, full, ending in "/"
  std::string archiver_command;   // TAVRIMEX.CFG line 1, up to 255 characters
  std::string archiver_switches;  // line 2, up to 24 characters
  std::string log_path;           // the caller log, as the command line names it
  std::string count_file_path;    // empty when none is named
  // "node 1", as the log's name gives it, for the lines that tell which of
  // a board's runs failed; empty before the command line is read.
  std::string node_label;
};

}  // namespace tavrimex
