// Placeholder until this piece is written.
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "platform/run_end.h"
namespace tavrimex {
void RaiseError(Session&, Condition) { throw RunEnd{1}; }
}  // namespace tavrimex
