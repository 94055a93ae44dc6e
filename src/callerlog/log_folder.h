#pragma once

#include <string>

namespace tavrimex {

struct Session;

// The host folder that holds the caller log: LogDir mapped onto the host,
// or the working folder when LogDir is empty. No trailing "/" except for
// the root itself.
std::string LogHostFolder(Session& session);

}  // namespace tavrimex
