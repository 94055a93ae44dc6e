#pragma once

namespace tavrimex {

struct Session;

// Deletes the count file, then cuts the caller log to the lines of the day
// through CALLER.$$$ or writes a fresh log; leaves the result in Summary.
void RewriteLog(Session& session);

}  // namespace tavrimex
