#include "callerlog/log_copy.h"

#include "console/status_screen.h"
#include "os/line_text.h"
#include "os/text_file.h"

namespace tavrimex {
namespace {

// A line goes from file to file in pieces of this size at most.
constexpr std::size_t kPieceSize = 16 * 1024;

}  // namespace

Progress::~Progress() {
  // A run that ends on the way shows the lines it counted; no break is
  // looked for here.
  if (status_ && pending_ > 0) status_->AddToCount(pending_);
}

void Progress::Restart() {
  pending_ = 0;
  if (status_) status_->RestartCount();
}

void Progress::Show() {
  if (pending_ == 0) return;
  const std::uint64_t steps = pending_;
  pending_ = 0;
  if (!status_) return;
  status_->AddToCount(steps - 1);
  status_->CheckBreakAfterCount();
  status_->AddToCount(1);
}

void CopyLine(TextFile& from, TextFile& to, std::string& piece) {
  while (!from.ReadPiece(piece, kPieceSize)) to.Write(piece);
  to.Write(piece);
  to.Write(from.line_end());  // the line keeps its own
}

std::uint64_t CopyLines(TextFile& from, TextFile& to, Progress& progress) {
  LineText rules;
  std::string scratch;
  std::uint64_t counted = 0;
  std::string_view text;
  bool more = true;
  do {
    more = from.ReadText(rules, scratch, text);
    progress.Advance(rules.lines() - counted);
    counted = rules.lines();
    to.Write(text);
  } while (more);
  return rules.lines();
}

}  // namespace tavrimex
