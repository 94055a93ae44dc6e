// Placeholder until this piece is written.
#include "failure/exit_handler.h"
#include "failure/session.h"
namespace tavrimex {
int ExitHandler(Session&, int code) { return code; }
}  // namespace tavrimex
