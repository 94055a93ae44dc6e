#pragma once

namespace tavrimex {

// Ends the run with an exit code. Every end of a run (completed, gate,
// catalogue error, user break, failed checked operation) is thrown as this
// and caught once, in the run sequence, which passes the code through the
// exit handler. It deliberately does not derive from std::exception so that
// no handler for library errors can swallow it.
struct RunEnd {
  int exit_code;
};

}  // namespace tavrimex
