#pragma once

#include <cstdint>
#include <optional>

#include "callerlog/journal.h"
#include "callerlog/log_folder.h"
#include "os/text_file.h"

namespace tavrimex {

class ByteFile;
class Platform;
class Progress;
class Screen;

// The copy stage of a roll-over: the new log through CALLER.$$$, each step
// recorded in the folder's journal (callerlog/rollover_record.h) before the
// next begins, top to bottom:
//
//   StartCopy     the new log is written whole under the temporary name;
//   PublishCopy   made durable, recorded "copied", named CALLER.$$$, the
//                 name made durable, recorded "published";
//   WriteBack     what the board logged meanwhile goes behind the copy (the
//                 record follows it), recorded "emptying", the log emptied
//                 and written again from the copy, made durable, recorded
//                 "written back", the copy erased, the roll-over done.
//
// Whatever moment a crash or a power loss strikes, the log or CALLER.$$$
// holds the whole new log, and the journal says which and what the board
// logged since: the next run in the folder, on any day and for any of its
// logs, finishes the rewrite from it (callerlog/finish_copy_stage.h).
class CopyStage {
 public:
  // `journal` is the folder's, its lock held; `record` the roll-over's,
  // at its step "count file deleted".
  CopyStage(Platform& platform, RolloverFiles files, Journal& journal, RolloverRecord record);

  // The temporary copy, created afresh with the log's permission bits
  // (never through a link or another name of a file), a leftover one
  // removed first; for the caller to write the new log into.
  TextFile& StartCopy();
  // Publishes the copy. `log_size` is how much of the log the copy stands
  // for: the new log is the copy followed by the log's bytes from there
  // on. TryPublishCopy gives the failure of the copy's writing out, sync or
  // close back (the copy is closed all the same, and not named); every other
  // failure ends the run.
  void PublishCopy(std::int64_t log_size);
  [[nodiscard]] int TryPublishCopy(std::int64_t log_size);
  // Removes the temporary copy after a failed TryPublishCopy.
  void DiscardCopy();
  // Writes the log back from the published copy, `copy_lines` lines (for
  // the counter, which is cleared once the log is emptied). TryWriteBack
  // gives the failure of the log's writing or sync back, with the copy and
  // its record left for the next run.
  void WriteBack(Screen& screen, Progress& progress, std::uint64_t copy_lines);
  [[nodiscard]] int TryWriteBack(Screen& screen, Progress& progress, std::uint64_t copy_lines);

 private:
  RolloverFiles files_;
  Journal& journal_;
  TextFile copy_;
  RolloverRecord record_;
};

// Ends the run with its DOS number, before anything is changed, when the
// rewrite could not be done: CALLER.$$$ or its temporary name leads to the
// log itself (5: naming the copy would replace the log), the log does not
// open for writing, or the folder takes no new file. A leftover temporary
// copy is removed: the journal names none (a run looks at it first).
// Gives why the roll-over is refused, nothing changed, when the log has
// other hard links; empty when it may go on.
[[nodiscard]] std::string CheckRewritable(const RolloverFiles& files);

// The log's first bytes that its record keeps the CRC-32C of: at least the
// copy's first four lines (which tell every rolled log from the log it was
// rolled from, as the head scan does), at least 64 KiB, at most `log_size`.
[[nodiscard]] int HeadLength(const ByteFile& copy, std::int64_t log_size, std::int64_t& length);

// Finishes the rewrite that `record` names from its step "published" on,
// with CALLER.$$$ matching the record and the log at `files.log`: the
// board's bytes behind the log's `log_size` go behind the copy, then the log
// is emptied, written from the copy and made durable, the copy erased, the
// roll-over done in the journal. A break waits from the emptying until the log is whole.
// Gives the failure of the log's writing or sync; every other failure ends
// the run. The counter counts the copy's `copy_lines` and the lines added,
// which `added` gets when given.
[[nodiscard]] int CompleteRewrite(const RolloverFiles& files, Journal& journal,
                                  RolloverRecord record, Screen& screen, Progress& progress,
                                  std::uint64_t copy_lines, std::uint64_t* added = nullptr);

}  // namespace tavrimex
