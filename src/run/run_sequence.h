#pragma once

namespace tavrimex {

struct Session;
struct CommandLine;

// The whole run: the phases in order, the closing summary, and every end
// passed once through the exit handler. Gives the process's exit code.
int RunSequence(Session& session, const CommandLine& command_line);

}  // namespace tavrimex
