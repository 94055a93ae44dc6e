// Placeholder until this piece is written.
#include "run/startup.h"
#include "failure/session.h"
namespace tavrimex {
void StartUp(Session&) {}
void LocateHome(Session&) {}
void UpperCaseWorkLine(Session&) {}
}  // namespace tavrimex
