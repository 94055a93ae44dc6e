#pragma once

namespace tavrimex {

struct Session;

// The whole run: the phases in order, the closing summary, and every end
// passed once through the exit handler. Gives the process's exit code.
int RunSequence(Session& session);

}  // namespace tavrimex
