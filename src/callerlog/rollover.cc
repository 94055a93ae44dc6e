/*
 * Carries one log's monthly roll-over through archiving, deleting the count file and writing the
 * new log, and decides what a log owes on a given day. OwedFor reads the journal's state,
 * OpenRollover builds a record in memory, and RollOver takes that record on from its step. The
 * record is the shared state: each helper advances its step and writes it to the journal before
 * returning, so a stopped run can be taken up at the last step written.
 */
#include "callerlog/rollover.h"

#include "calendar/archive_name.h"
#include "callerlog/archiver.h"
#include "callerlog/caller_log.h"
#include "callerlog/copy_stage.h"
#include "callerlog/count_file.h"
#include "callerlog/journal.h"
#include "callerlog/log_folder.h"
#include "callerlog/new_log.h"
#include "callerlog/run_state.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/byte_file.h"
#include "os/folder_lock.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

[[noreturn]] void Refuse(Session& session, const RunState& st, const RolloverFiles& files,
                         Condition condition, const std::string& detail) {
  RunFacts facts = FactsOf(st);
  facts.subject = files.log;
  facts.detail = detail;
  RaiseError(session, condition, facts);
}

// The archive is made, and on the disk: the log's size then and the count
// file as it is are recorded before it is deleted.
void Archive(Session& session, const RunState& st, const CallerLog& log, const RolloverFiles& files,
             Journal& journal, FolderLock& lock, RolloverRecord& record) {
  const ArchiverServices services{session.platform, session.screen, session.status};
  if (const auto failed = RunArchiver(services, st.installation, log, files, record.archive,
                                      ArchiverTurn{journal, lock, record})) {
    Refuse(session, st, files, failed->condition, failed->detail);
  }
  ByteFile grown;
  EndRunOn(grown.Open(files.log, ByteFile::Access::kRead));
  EndRunOn(grown.Size(record.log_size));
  EndRunOn(grown.Close());
  record.count_file = CountFileStamp(session.platform, st.installation);
  record.step = RolloverStep::kArchived;
  // Cleared before the write, so the journal's entry at this step names no archiver process and no
  // earlier stopping place.
  record.archiver_process = 0;
  record.note.clear();
  journal.Write(record);
}

void DeleteTheCountFile(Session& session, const RunState& st, const RolloverFiles& files,
                        Journal& journal, RolloverRecord& record, bool resumed) {
  DeleteCountFile(session.platform, session.error_log, st, files, record.archive, record.count_file,
                  resumed);
  record.step = RolloverStep::kCountFileDeleted;
  journal.Write(record);
}

}  // namespace

Owed OwedFor(const JournalState& state, const std::string& log_name, const RunDate& today) {
  // An open record before its copy stage outranks the month rules, so it is resumed on any day.
  // One already at the copy stage falls through to them.
  if (const RolloverRecord* open = state.OpenOf(log_name); open && !IsCopyStage(open->step)) {
    return Owed::kResume;
  }
  const std::optional<YearMonth> rolled = state.RolledIn(log_name);
  const bool first = today.day == 1;
  if (!rolled) return first ? Owed::kHeadScan : Owed::kNothing;
  // The year is compared before the month: rolled in 12/1995 with today 15 January 1996 is
  // earlier, so the result is kCatchUp; on 1 January it would be kRollover.
  if (*rolled > MonthOf(today)) return Owed::kLaterThanToday;
  if (*rolled == MonthOf(today)) return Owed::kNothing;
  return first ? Owed::kRollover : Owed::kCatchUp;
}

RolloverRecord OpenRollover(const RunState& st, const CallerLog& log, const RolloverFiles& files,
                            int run_process) {
  RolloverRecord record;
  record.step = RolloverStep::kArchiving;
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  record.log = files.log.substr(files.log.find_last_of('/') + 1);
  record.date = st.run_date;
  record.time = st.run_time;
  record.month = MonthOf(st.run_date);
  record.archive = ArchiveBaseFor(st.run_date, log.node_digits);
  record.run_process = run_process;
  if (const auto identity = IdentityOf(files.log)) record.log_identity = *identity;
  return record;
}

std::string RollOver(Session& session, const RunState& st, const CallerLog& log,
                     const RolloverFiles& files, Journal& journal, FolderLock& lock,
                     RolloverRecord record) {
  // A count file recorded by an earlier run is deleted only while it is
  // still that file.
  const bool resumed = record.step == RolloverStep::kArchived;
  record.run_process = session.platform.ProcessId();
  if (record.step == RolloverStep::kArchiving) {
    // Nothing changes before the run knows it can finish the rewrite.
    std::string refused = CheckRewritable(files);
    if (refused.empty()) {
      refused = ArchiveNamesRefusal(files.folder, record.archive, ArchiveMoment::kBefore);
    }
    if (!refused.empty()) Refuse(session, st, files, Condition::kRolloverRefused, refused);
    // Written ahead of the archiver, so a run stopped during archiving leaves a record at
    // kArchiving. A refusal above leaves the journal untouched.
    journal.Write(record);
    Archive(session, st, log, files, journal, lock, record);
  }
  // Tested anew, not as an else: Archive has just moved a fresh record to kArchived. `resumed` was
  // taken on entry, so it is true only for a record that arrived at this step.
  if (record.step == RolloverStep::kArchived) {
    DeleteTheCountFile(session, st, files, journal, record, resumed);
  }
  // From the copy on, the roll-over's steps are the copy stage's.
  const NewLogServices services{session.platform, session.screen, session.status};
  const std::optional<NewLog> made =
      WriteNewLog(services, {st.run_date, st.run_time}, log, files, journal, record);
  if (!made) RaiseError(session, Condition::kNewLogCloseFailed, FactsOf(st));
  return SummaryOf(log, *made);
}

}  // namespace tavrimex
