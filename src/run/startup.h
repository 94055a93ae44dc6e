#pragma once

namespace tavrimex {

struct Session;

// Screen set-up, stamps, argument check, roll-over gate, the program's folder
// and configuration, the caller log's presence and free space, the count-file
// path and the banner.
void StartUp(Session& session);
// Finds the program's folder (from the path it was started by, else along
// PATH) and opens TAVRIMEX.CFG there.
void LocateHome(Session& session);
void UpperCaseWorkLine(Session& session);

}  // namespace tavrimex
