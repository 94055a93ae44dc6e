// Placeholder until this piece is written.
#include "callerlog/head_scan.h"
#include "failure/session.h"
namespace tavrimex {
void ScanLogHead(Session&) {}
}  // namespace tavrimex
