#pragma once

namespace tavrimex {

struct Session;

// Has the command interpreter run the configured archiver over the whole
// caller log; returns only when it ran and ended with 0.
void RunArchiver(Session& session);

}  // namespace tavrimex
