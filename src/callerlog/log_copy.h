#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrimex {

struct CallerLog;
struct Session;
class StatusScreen;
class TextFile;

// The new log goes into the caller log through a copy in the log's folder:
// written whole under a temporary name, made durable, and only then named
// CALLER.$$$ (that name made durable too). A CALLER.$$$ so always holds the
// whole new log; the caller log is then emptied, written again from it, made
// durable, and the copy erased. Whatever moment a crash or a power loss
// strikes, the log or CALLER.$$$ holds the whole new log, and the next run
// finds which (see recovery.h).

inline constexpr std::string_view kCopyName = "CALLER.$$$";
inline constexpr std::string_view kTempCopyName = "CALLER.$$~";

std::string CopyPath(const CallerLog& log);      // the log's folder + CALLER.$$$
std::string TempCopyPath(const CallerLog& log);  // the log's folder + the temporary name

// The line counter of the status screen (console/status_screen.h). It runs
// once a line over logs of millions of lines, so it is brought up to date
// lazily: every few thousand steps, at Advance, at Show (the end of a pass)
// and when it goes (a run that ends on the way). A break is looked for with
// the count of the lines before the current one shown, so the screen holds
// exactly what showing the count at every line would have left, whenever
// it is drawn. A silent counter shows nothing.
class Progress {
 public:
  explicit Progress(Session& session);
  static Progress Silent(Session& session);
  ~Progress();
  Progress(Progress&&) = default;

  // Clears the row; the counter starts again from 0.
  void Restart();
  void Step() {
    if (++pending_ >= kStepsPerShow) Show();
  }
  // As `lines` steps, with one look for a break, before the last of them:
  // the count a pass that copies many lines at once shows.
  void Advance(std::uint64_t lines) {
    pending_ += lines;
    Show();
  }
  // Shows the count: a pass ends so.
  void Show();

 private:
  static constexpr std::uint64_t kStepsPerShow = 4096;
  StatusScreen* status_;
  std::uint64_t pending_ = 0;  // steps not yet shown
};

// Copies the next line of `from` to `to` with its line end, in pieces: a line
// of any length takes no more memory than a piece. `piece` is the caller's
// scratch text, used again from line to line.
void CopyLine(TextFile& from, TextFile& to, std::string& piece);
// Copies the rest of `from` to `to` as CopyLine would copy it line after
// line, byte for byte, in pieces of about a megabyte; `progress` steps once
// a line. `scratch` is the caller's scratch text. Gives the lines copied.
std::uint64_t CopyLines(TextFile& from, TextFile& to, Progress& progress, std::string& scratch);

// Ends the run with 5 (access denied) when CALLER.$$$ leads to the caller
// log itself (the same file on the disk, by whatever name or link): naming
// the copy so would replace the log, and writing the log back would empty
// its own source.
void CheckCopyIsNotTheLog(Session& session, const CallerLog& log);

// Removes a temporary copy that a run cut off left behind: it was never
// named CALLER.$$$, so the log is as that run found it.
void RemoveTempCopy(Session& session, const CallerLog& log);

// Opens `out` on the temporary copy, created afresh with the caller log's
// permission bits (never through a link or another name of a file), after
// removing a leftover one.
void StartCopy(Session& session, const CallerLog& log, TextFile& out);

// Writes out the temporary copy, makes it durable and closes it, then names
// it CALLER.$$$ (replacing whatever had that name, a link included, as a
// name) and makes the name durable. TryPublishCopy gives the failure of the
// writing out, the sync or the close back (the first of them; the copy is
// closed all the same, and not named); the naming is checked in both.
void PublishCopy(Session& session, const CallerLog& log, TextFile& out);
[[nodiscard]] int TryPublishCopy(Session& session, const CallerLog& log, TextFile& out);

// Empties the caller log, writes it again from CALLER.$$$, makes it durable
// and erases the copy. A break waits meanwhile, until the log is whole. The
// counter is cleared once the log is emptied and counts the lines written.
// TryWriteBack gives the failure of the log's writing out, sync or close
// back (the first of them; the log is closed all the same), in which case
// the copy stays and a break still waits.
// The copy goes through the line rules, so a CALLER.$$$ found at recovery,
// whatever it holds, is written back as it always was.
void WriteBack(Session& session, const CallerLog& log, Progress& progress);
[[nodiscard]] int TryWriteBack(Session& session, const CallerLog& log, Progress& progress);
// WriteBack for a copy that this run wrote, of `lines` lines: its lines
// already follow the rules, so it goes back byte for byte as it is, in few
// calls (TextFile::WriteRestOf), and the counter shows its `lines` once they
// are written.
void WriteBackAsWritten(Session& session, const CallerLog& log, Progress& progress,
                        std::uint64_t lines);

}  // namespace tavrimex
