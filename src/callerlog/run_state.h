#pragma once

#include <string>

#include "calendar/stamps.h"
#include "failure/error_catalogue.h"
#include "failure/installation.h"

namespace tavrimex {

// What start-up found and the run's stamp, both set once before the head
// scan. The caller log is the head scan's result (callerlog/caller_log.h)
// and the archive's name is derived from it; both are handed on as
// parameters.
struct RunState {
  Installation installation;
  RunDate run_date;
  RunTime run_time;
};

// What the error catalogue reports of the run.
inline RunFacts FactsOf(const RunState& state) {
  RunFacts facts;
  facts.stamp = StampText(state.run_date, state.run_time);
  facts.installation = state.installation;
  return facts;
}

}  // namespace tavrimex
