// Placeholder until this piece is written.
#include "callerlog/archiver.h"
#include "failure/session.h"
namespace tavrimex {
void RunArchiver(Session&) {}
}  // namespace tavrimex
