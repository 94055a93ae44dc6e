#include "console/status_screen.h"

#include <algorithm>

namespace tavrimex {
namespace {

constexpr int kTextColumn = 2;
constexpr int kDateColumn = 11;
constexpr int kSecondLine = 2;  // rows below the block's row
constexpr int kRecoveryLine = 3;
constexpr int kColumns = 80;
// What a row holds from the text column on: the last column stays blank, so
// that writing never moves the cursor on to the next row.
constexpr std::size_t kRowRoom = kColumns - kTextColumn;
// Line ends from the start banner's first to the row below its box.
constexpr int kBannerLineEnds = 8;

}  // namespace

void StatusScreen::Started() {
  step_ = "as the run started";
  console_.SaveAttribute();
  console_.DetectDisplay();
  console_.HideCursor();
  row_ = screen_.CursorRow();
  // Row 0 does not exist: on the top row this move is ignored and the
  // clearing blanks the top row from the cursor on.
  screen_.MoveCursor(1, row_ - 1);
  screen_.ClearToLineEnd();
  screen_.MoveCursor(kTextColumn, row_);
  console_.ColorWrite(Colour::kWhite, "Working...");
}

void StatusScreen::ShowVersion(std::string_view version) {
  console_.SaveAttribute();
  console_.DetectDisplay();
  console_.Write(version);
}

void StatusScreen::ShowBanner() {
  // From the block's row, wherever the cursor was left: a recovery row or a
  // wait for the folder's lock before the banner keeps the block where it
  // is, and the banner below the recovery row.
  screen_.MoveCursor(1, row_);
  for (int i = 0; i < 3; ++i) console_.WriteLine();
  console_.DrawBanner(BannerPlacement::kColumnOne);
  // Back over the line ends just written: the row of "Working...", also
  // when they scrolled the screen.
  row_ = screen_.CursorRow() - kBannerLineEnds;
  step_ = "before the log was scanned";
}

void StatusScreen::ShowDates(DatesShown why, std::string_view date, std::string_view next) {
  const bool gate = why == DatesShown::kNotRolloverDay;
  screen_.MoveCursor(1, row_);
  screen_.ClearToLineEnd();
  screen_.MoveCursor(kDateColumn, row_);
  console_.ColorWrite(Colour::kWhite, gate ? "Tavrimex Date: " : "  Caller Date: ");
  console_.ColorWriteLine(Colour::kYellow, date);
  // The line end brought the cursor to the next row, or kept it on the
  // bottom row when the screen scrolled.
  screen_.MoveCursor(kDateColumn, screen_.CursorRow());
  console_.ColorWrite(Colour::kLightRed, "Next Rollover: ");
  console_.ColorWriteLine(Colour::kLightCyan, next);
  // Before the start banner three rows down and a line end; after it, below
  // the banner's box.
  screen_.MoveCursor(1, screen_.CursorRow() + (gate ? 3 : 6));
  if (gate) console_.WriteLine();
  step_ = "after the dates were shown";
}

void StatusScreen::ScanningLog() {
  screen_.MoveCursor(1, row_ + kSecondLine);
  screen_.ClearToLineEnd();
  console_.SetColor(Colour::kYellow);
  step_ = "while the log was scanned";
}

void StatusScreen::Archiving(std::string_view command, std::string_view log_path) {
  // Each text is cut to its row (the command runs whole): a row that went
  // on below would be written over by the next, and leave pieces behind.
  constexpr std::string_view kUsing = "Using: ";
  constexpr std::string_view kOn = "On: ";
  constexpr std::string_view kWait = ". Please wait!";
  std::size_t room = kRowRoom - kUsing.size();
  screen_.MoveCursor(kTextColumn, row_);
  console_.ColorWrite(Colour::kWhite, kUsing);
  console_.ColorWrite(Colour::kYellow, command.substr(0, room));
  screen_.MoveCursor(kTextColumn, row_ + kSecondLine);
  console_.ColorWrite(Colour::kWhite, kOn);
  room = kRowRoom - kOn.size();
  console_.ColorWrite(Colour::kYellow, log_path.substr(0, room));
  room -= std::min(room, log_path.size());
  console_.ColorWrite(Colour::kWhite, kWait.substr(0, room));
  step_ = "while the archiver ran";
}

void StatusScreen::Updating(std::string_view log_name) {
  screen_.MoveCursor(kTextColumn, row_);
  screen_.ClearToLineEnd();
  console_.ColorWrite(Colour::kWhite, "Updating: ");
  console_.ColorWrite(Colour::kLightCyan, log_name);
  step_ = "while the log was rewritten";
}

void StatusScreen::StartCount() {
  RestartCount();
  console_.SetColor(Colour::kYellow);
}

void StatusScreen::RestartCount() {
  screen_.MoveCursor(1, row_ + kSecondLine);
  screen_.ClearToLineEnd();
  digits_.clear();
}

void StatusScreen::CheckBreakAfterCount() {
  screen_.MoveCursor(kTextColumn + static_cast<int>(digits_.size()), row_ + kSecondLine);
  screen_.CheckBreak();
}

void StatusScreen::LeaveCountRow() {
  if (digits_.empty() || screen_.CursorRow() != row_ + kSecondLine ||
      screen_.CursorColumn() != kTextColumn + static_cast<int>(digits_.size())) {
    return;
  }
  screen_.WriteRaw("\r\n");
}

void StatusScreen::AddToCount(std::uint64_t lines) {
  if (lines == 0) return;
  // Add from the last digit on, carrying; a carry past the first adds
  // digits.
  std::size_t changed = digits_.size();
  std::uint64_t carry = lines;
  while (carry > 0 && changed > 0) {
    const std::uint64_t sum = static_cast<std::uint64_t>(digits_[changed - 1] - '0') + carry;
    digits_[--changed] = static_cast<char>('0' + sum % 10);
    carry = sum / 10;
  }
  for (; carry > 0; carry /= 10) {
    digits_.insert(digits_.begin(), static_cast<char>('0' + carry % 10));
  }
  screen_.MoveCursor(kTextColumn + static_cast<int>(changed), row_ + kSecondLine);
  screen_.WriteRaw(std::string_view(digits_).substr(changed));
}

void StatusScreen::ShowSummary(std::string_view summary) {
  screen_.MoveCursor(kTextColumn, row_);
  console_.ColorWriteLine(Colour::kWhite, "Normal Program Termination!");
  console_.SetColor(Colour::kYellow);
  row_ += kSecondLine;
  screen_.MoveCursor(kTextColumn, row_);
  console_.WriteLine(summary);
  row_ += 4;
  screen_.MoveCursor(1, row_);
  console_.WriteLine();
  step_ = "after the roll-over";
}

}  // namespace tavrimex

namespace tavrimex {

void StatusScreen::WaitingForLock(std::string_view lock_file, const LockHolder& holder) {
  std::string line = "Waiting for ";
  line += holder.run > 0 ? "run " + std::to_string(holder.run) : "another run";
  if (holder.archiver > 0) line += ", archiver " + std::to_string(holder.archiver);
  if (!holder.log.empty()) line += ", " + holder.log + " " + holder.step;
  if (!holder.since.empty()) line += " since " + holder.since;
  line += ": " + std::string(lock_file);
  if (line != waiting_) {
    waiting_ = line;
    screen_.MoveCursor(1, row_ + kSecondLine);
    screen_.ClearToLineEnd();
    screen_.MoveCursor(kTextColumn, row_ + kSecondLine);
    console_.ColorWrite(Colour::kWhite, line.substr(0, kRowRoom));
  }
  step_ = "while it waited for the folder's lock";
  screen_.Flush();
  screen_.CheckBreak();
}

void StatusScreen::EndWaitingForLock() {
  if (waiting_.empty()) return;
  waiting_.clear();
  screen_.MoveCursor(1, row_ + kSecondLine);
  screen_.ClearToLineEnd();
  step_ = "after its wait for the folder's lock";
}

void StatusScreen::ShowRecovery(std::string_view what, std::string_view log) {
  // Line ends down to the row, so that a block on the last rows scrolls up
  // to make room; below the banner they move the cursor only.
  screen_.MoveCursor(1, row_);
  for (int i = 0; i < kRecoveryLine; ++i) console_.WriteLine();
  row_ = screen_.CursorRow() - kRecoveryLine;
  screen_.MoveCursor(1, row_ + kRecoveryLine);
  screen_.ClearToLineEnd();
  screen_.MoveCursor(kTextColumn, row_ + kRecoveryLine);
  console_.ColorWrite(Colour::kWhite, what.substr(0, kRowRoom));
  if (what.size() < kRowRoom) {
    console_.ColorWrite(Colour::kYellow, log.substr(0, kRowRoom - what.size()));
  }
}

}  // namespace tavrimex
