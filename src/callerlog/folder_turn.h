#pragma once

#include <string_view>

#include "callerlog/journal.h"
#include "os/run_identity.h"

namespace tavrimex {

class FolderLock;
class Platform;
struct RolloverFiles;
struct RunFacts;
struct Session;

// Takes the turn of the log's folder in `lock` (held on by the caller) and
// loads its journal into `journal`; then finishes the copy stage that the
// journal has open, whichever log of the folder it was, shown on the status
// screen and recorded in the error log where `facts` puts it, and removes a
// temporary copy that no record owns. A lock held past the session's limit
// ends the run with the catalogue's kFolderBusy, nothing changed; a copy
// stage that cannot be finished with kRolloverUnfinished, nothing changed
// either.
void TakeTurnAndFinish(Session& session, const RunFacts& facts, const RolloverFiles& files,
                       FolderLock& lock, Journal& journal);

// The journal of the folder that the board path `log_dir` names, read once
// without the lock: nothing taken or written, so that an ordinary day stays
// as cheap as ever and a board on a read-only disk runs as ever. A journal
// that cannot be read counts as empty: the roll-over's own turn meets the
// failure.
JournalState LookAtFolderJournal(Platform& platform, std::string_view log_dir);

// Whom the roll-over acts as in the folder that the board path `log_dir`
// names (os/run_identity.h); a folder that must not be worked in as root
// ends the run with kRolloverRefused, nothing changed.
FolderAccount AccountOfFolder(Session& session, RunFacts facts, std::string_view log_dir);

// On any day, before the run's own work: takes the turn of the folder that
// `log_dir` names, finishes the copy stage its journal has open and lets the
// turn go.
void FinishCutOffRollover(Session& session, const RunFacts& facts, std::string_view log_dir);

}  // namespace tavrimex
