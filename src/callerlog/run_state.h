#pragma once

#include <string>

#include "calendar/stamps.h"
#include "failure/error_catalogue.h"
#include "failure/installation.h"

namespace tavrimex {

// What the phases of the roll-over hand on to each other: the installation
// that start-up found and the run's stamp, both set once before the head
// scan; the caller log's node and split path, which the head scan sets; the
// archive's name; and the line last read from the log.
struct RunState {
  Installation installation;
  RunDate run_date;
  RunTime run_time;

  int node_number = 0;
  std::string node_text;    // node number in decimal
  std::string node_digits;  // node number in three digits
  std::string log_dir;      // the log's folder with its separator, or empty
  std::string log_name;     // the log's file name
  std::string archive_base;

  // The line the head scan stopped at.
  std::string work_line;
};

// What the error catalogue reports of the run.
inline RunFacts FactsOf(const RunState& state) {
  return {StampText(state.run_date, state.run_time), state.installation};
}

}  // namespace tavrimex
