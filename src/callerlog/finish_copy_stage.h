#pragma once

#include <cstdint>
#include <string>

namespace tavrimex {

class Journal;
class Screen;

// What the look at a folder's journal found and did.
struct Recovery {
  enum class Outcome {
    kNothing,       // the journal is empty: no rewrite was cut off
    kFinished,      // the log was written whole again from its copy
    kAlreadyWhole,  // the log was whole already; only its record was left
    kLeftAsItWas,   // the copy is gone or not the record's, and the log was never emptied: it
                    // keeps everything, as it was before its copy was made, which its own
                    // next run makes again
    kCannotFinish,  // the copy is gone or not the record's and the log was emptied, or the
                    // log is gone: left as it is, for the sysop
  };
  Outcome outcome = Outcome::kNothing;
  std::string log;                // the log's host path
  std::uint64_t lines_since = 0;  // lines the board logged since the copy, kept behind it
  std::string detail = {};        // why it cannot be finished
};

// With the folder's lock held and its journal loaded in `journal`: finishes
// the copy stage that the journal has open, for whichever log of the folder
// it is, on any day, before the run's own work. The record is the only authority: a
// CALLER.$$$ it does not name, or that does not match it, is never written
// into a log. Finishing keeps every line: the new log is the copy followed
// by what the board logged since: the log's bytes past the size the record
// gives, while the log still begins as it did; once it was emptied, what
// follows the start of the copy that it holds, taken back to the start of
// the line where the two part (the board's first characters may match the
// copy's next ones: a repeated piece of a line, never a lost byte). The
// archiver does not run again and the count file is not deleted again for
// it. The record binds its log by its name in the folder and its inode: a
// log under that name that is a link, has other links or is another file
// is never written, and nothing is changed. A break waits while the log is
// rewritten; failures end the run with their DOS numbers and leave the
// record for the next run.
Recovery FinishCopyStage(const std::string& host_folder, Journal& journal, Screen& screen);

}  // namespace tavrimex
