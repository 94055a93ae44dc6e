#pragma once

#include <string>

namespace tavrimex {

struct CallerLog;
struct Session;
class FolderLock;

// The host folder that holds the caller log: its folder (`log.dir`) mapped
// onto the host, or the working folder when it has none. No trailing "/"
// except for the root itself.
std::string LogHostFolder(Session& session, const CallerLog& log);

// Takes the lock of the log's folder (its file TAVRIMEX.LCK), waiting while
// another run has it; the screen shows what the run wrote so far, and a
// break ends the wait. A folder that cannot be locked ends the run with its
// DOS number. Runs on the logs of one folder so take turns over the whole
// roll-over, from before the head scan until the copy is erased.
void TakeLogFolderTurn(Session& session, const CallerLog& log, FolderLock& lock);

}  // namespace tavrimex
