#pragma once

#include <string>

#include "calendar/stamps.h"
#include "failure/error_catalogue.h"
#include "failure/installation.h"

namespace tavrimex {

// What the phases of the roll-over hand on to each other: the installation
// that start-up found and the run's stamp, both set once before the head
// scan, and the archive's name. The caller log itself is the head scan's
// result (callerlog/caller_log.h).
struct RunState {
  Installation installation;
  RunDate run_date;
  RunTime run_time;

  std::string archive_base;
};

// What the error catalogue reports of the run.
inline RunFacts FactsOf(const RunState& state) {
  return {StampText(state.run_date, state.run_time), state.installation};
}

}  // namespace tavrimex
