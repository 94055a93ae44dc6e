#pragma once

#include <string>

namespace tavrimex {

// Ends the run with an exit code: a catalogue error, a user break or a
// failed checked operation is thrown as this and caught once, in the run
// sequence, which passes the code through the exit handler. The expected
// ends (another day, a log already rolled, a completed run) are results,
// not this. It deliberately does not derive from std::exception so that no
// handler for library errors can swallow it.
// `detail` says what failed, for standard error and the error log (see
// os/error_detail.h); empty when the failure noted its own.
struct RunEnd {
  int exit_code;
  std::string detail = {};
};

// How a checked operation fails: a DOS number that is not 0 ends the run
// with it.
inline void EndRunOn(int dos_error) {
  if (dos_error != 0) [[unlikely]] {
    throw RunEnd{dos_error};
  }
}

}  // namespace tavrimex
