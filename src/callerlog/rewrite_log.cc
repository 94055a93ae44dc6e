// Placeholder until this piece is written.
#include "callerlog/rewrite_log.h"
#include "failure/session.h"
namespace tavrimex {
void RewriteLog(Session&) {}
}  // namespace tavrimex
