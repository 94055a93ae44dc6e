#pragma once

#include <string>

namespace tavrimex {

// The caller log the head scan found: its folder and file name as the
// command line spelled them, and the node number its name ends in. What the
// recovery, the archiver, the copy and the rewrite work on.
struct CallerLog {
  std::string dir;   // the log's folder with its separator, or empty
  std::string name;  // the log's file name
  int node_number = 0;
  std::string node_text;    // node number in decimal
  std::string node_digits;  // node number in three digits

  std::string path() const { return dir + name; }
};

}  // namespace tavrimex
