#include "callerlog/recovery.h"

#include <string>

#include "calendar/stamps.h"
#include "callerlog/caller_log.h"
#include "callerlog/log_copy.h"
#include "callerlog/log_records.h"
#include "failure/error_catalogue.h"
#include "failure/session.h"
#include "os/file_compare.h"
#include "os/file_identity.h"
#include "os/run_end.h"

namespace tavrimex {
namespace {

// The copy of a trim has its first line of the day on line 2 or 3, that of
// a fresh log on line 4.
constexpr int kLinesWithTheDay = 4;

// A copy that this day's roll-over wrote. Only a plain file counts: the
// program never makes CALLER.$$$ a link, nor another name of the log. One
// that cannot be read ends the run, as it may be the only whole new log.
bool IsCopyOfThisDay(Session& session, const CallerLog& log, const RunDate& date) {
  Platform& platform = session.platform;
  const std::string copy_host = platform.ToHost(CopyPath(log));
  if (!IsPlainFileEntry(copy_host)) return false;
  if (IdentityOf(copy_host) == IdentityOf(platform.ToHost(log.path()))) return false;
  const std::string log_date = LogDate(date);
  TextFile& copy = session.input;
  copy.SetName(CopyPath(log));
  copy.Open(TextFile::Links::kRefuse);
  bool of_this_day = false;
  if (copy.ReadLine() == kSeparatorLine) {
    for (int line = 2; line <= kLinesWithTheDay && !of_this_day && !copy.Eof(); ++line) {
      of_this_day = IsLineOfDay(copy.ReadLine(), log_date);
    }
  }
  copy.Close();
  return of_this_day;
}

bool CopyIsPrefixOfLog(Session& session, const CallerLog& log) {
  const PrefixTest test =
      IsPrefixOfFile(session.platform.ToHost(CopyPath(log)), session.platform.ToHost(log.path()));
  if (test.error != 0) throw RunEnd{test.error};
  return test.prefix;
}

}  // namespace

Recovery RecoverInterruptedRewrite(Session& session, const CallerLog& log, const RunDate& date) {
  RemoveTempCopy(session, log);
  if (!IsCopyOfThisDay(session, log, date)) {
    const std::string copy_host = session.platform.ToHost(CopyPath(log));
    const bool any = IsPlainFileEntry(copy_host) || IdentityOf(copy_host).has_value();
    return any ? Recovery::kStaleCopy : Recovery::kNone;
  }
  if (CopyIsPrefixOfLog(session, log)) {
    // The board may have added lines behind the whole log since.
    TextFile& copy = session.input;
    copy.SetName(CopyPath(log));
    copy.Remove();
    return Recovery::kCopyErased;
  }
  Progress silent = Progress::Silent(session);
  WriteBack(session, log, silent);
  return Recovery::kLogRewritten;
}

}  // namespace tavrimex
