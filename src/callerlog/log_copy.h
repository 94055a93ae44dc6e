#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrimex {

class StatusScreen;
class TextFile;

// The line counter of the status screen (console/status_screen.h). It runs
// once a line over logs of millions of lines, so it is brought up to date
// lazily: every few thousand steps, at Advance, at Show (the end of a pass)
// and when it goes (a run that ends on the way). A break is looked for with
// the count of the lines before the current one shown, so the screen holds
// exactly what showing the count at every line would have left, whenever
// it is drawn. A silent counter shows nothing.
class Progress {
 public:
  explicit Progress(StatusScreen& status) : status_(&status) {}
  static Progress Silent() { return Progress(); }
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
  Progress() = default;
  static constexpr std::uint64_t kStepsPerShow = 4096;
  StatusScreen* status_ = nullptr;
  std::uint64_t pending_ = 0;  // steps not yet shown
};

// Copies the next line of `from` to `to` with its own line end (a LF alone
// stays, any other is CR LF), in pieces: a line
// of any length takes no more memory than a piece. `piece` is the caller's
// scratch text, used again from line to line.
void CopyLine(TextFile& from, TextFile& to, std::string& piece);
// Copies the rest of `from` to `to` as CopyLine would copy it line after
// line, byte for byte, in pieces of about a megabyte; `progress` steps once
// a line. Gives the lines copied.
std::uint64_t CopyLines(TextFile& from, TextFile& to, Progress& progress);

}  // namespace tavrimex
