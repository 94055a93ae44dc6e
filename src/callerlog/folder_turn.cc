/*
 * Brings a folder's journal to rest before a run does work of its own. The folder's lock comes
 * first, then the journal is read under it, then the copy stage it has open is finished and the
 * outcome told on the status screen and in the error log. A leftover temporary copy goes last,
 * once the journal shows no copy stage open. Two lighter entries do without the lock: one reads
 * the journal, the other settles which account works in the folder.
 */
#include "callerlog/folder_turn.h"

#include <string>

#include "callerlog/finish_copy_stage.h"
#include "callerlog/log_folder.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/byte_file.h"
#include "os/dos_error.h"
#include "os/file_identity.h"
#include "os/folder_lock.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

using Outcome = Recovery::Outcome;

// Works on its own copy of the facts, so that the caller's keep their subject while this report
// names the recovered log.
void Report(Session& session, const RunFacts& facts, const Recovery& done) {
  RunFacts about = facts;
  about.subject = done.log;
  switch (done.outcome) {
    case Outcome::kNothing:
      return;
    case Outcome::kCannotFinish:
      about.detail = done.detail;
      // Ends the run, so control never falls into the next case.
      RaiseError(session, Condition::kRolloverUnfinished, about);
    case Outcome::kFinished: {
      session.status.ShowRecovery("Finished the cut-off roll-over of ", done.log);
      std::vector<std::string> lines = {
          done.log + " written again from CALLER.$$$: its roll-over had been cut off"};
      // With lines_since at 2 the record gets a second line, "2 lines logged since..."; at 0 it
      // stays at one.
      if (done.lines_since > 0) {
        lines.push_back(std::to_string(done.lines_since) +
                        " lines logged since the cut-off kept behind the new log");
      }
      return RecordRecovery(session, about, lines);
    }
    case Outcome::kAlreadyWhole:
      session.status.ShowRecovery("Cleared the finished roll-over of ", done.log);
      return RecordRecovery(
          session, about,
          {done.log + " was whole: its roll-over had been cut off after it was written again"});
    case Outcome::kLeftAsItWas:
      session.status.ShowRecovery("Left as it was before its copy: ", done.log);
      return RecordRecovery(
          session, about,
          {done.log + " left as it was before its copy was made, which had been cut off:",
           "CALLER.$$$ was gone or not its copy. The log keeps all its lines;",
           "its own next run makes the copy again."});
  }
}

}  // namespace

void TakeTurnAndFinish(Session& session, const RunFacts& facts, const RolloverFiles& files,
                       FolderLock& lock, Journal& journal) {
  const FolderTurn turn = TakeFolderTurn(session.status, files, lock, session.lock_wait_limit);
  if (turn.timed_out) {
    RunFacts busy = facts;
    busy.subject = files.lock;
    busy.holder = turn.holder;
    RaiseError(session, Condition::kFolderBusy, busy);
  }
  // Loaded only under the lock: a journal read earlier could be changed by another run before this
  // one acts on it.
  journal.Load();
  Report(session, facts, FinishCopyStage(files.folder, journal, session.screen));
  // A temporary copy that no record owns was cut off while it was written:
  // the log is as it was, and its own run makes the copy again.
  // Never the log itself, whatever its name.
  const bool is_log = !files.log.empty() && IdentityOf(files.log) &&
                      IdentityOf(files.log) == IdentityOf(files.temp_copy);
  // While a copy stage is open, the temporary name may hold the only whole copy of the new log.
  if (journal.state().OpenCopyStage() == nullptr && !is_log) {
    const int removed = RemoveEntry(files.temp_copy);
    // Having no temporary copy is the ordinary case and passes; every other result goes to
    // EndRunOn.
    if (removed != dos::kFileNotFound) EndRunOn(removed);
  }
}

JournalState LookAtFolderJournal(Platform& platform, std::string_view log_dir) {
  // The journal is kept in the lock file itself, hence the path.
  return LookAtJournal(RolloverFiles::InFolder(LogHostFolder(platform, log_dir)).lock);
}

FolderAccount AccountOfFolder(Session& session, RunFacts facts, std::string_view log_dir) {
  const std::string folder = LogHostFolder(session.platform, log_dir);
  FolderAccount account = AccountFor(folder);
  if (account.verdict == FolderAccount::Verdict::kRefuse) {
    facts.subject = folder;
    facts.detail = account.refusal;
    RaiseError(session, Condition::kRolloverRefused, facts);
  }
  return account;
}

void FinishCutOffRollover(Session& session, const RunFacts& facts, std::string_view log_dir) {
  FolderLock lock;
  Journal journal(lock, session.platform);
  // The lock lives only in this function, so the turn ends on leaving it.
  TakeTurnAndFinish(session, facts,
                    RolloverFiles::InFolder(LogHostFolder(session.platform, log_dir)), lock,
                    journal);
}

}  // namespace tavrimex
