#include "os/line_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "os/text_file.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::FakeHost;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

struct Copied {
  std::string text;
  std::uint64_t lines = 0;
  bool operator==(const Copied&) const = default;
};

// The text through LineText, cut into pieces that end at `cuts`.
Copied InPieces(const std::string& text, const std::vector<std::size_t>& cuts) {
  LineText rules;
  Copied out;
  std::string scratch;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    out.text.append(rules.Take(std::string_view(text).substr(at, cut - at), scratch));
    at = cut;
  }
  out.text.append(rules.Take(std::string_view(text).substr(at), scratch));
  out.text.append(rules.Finish());
  out.lines = rules.lines();
  return out;
}

// Logs of the bytes that matter to the rules: CR, LF, lone CRs, Ctrl-Z,
// NUL, long lines and a last line with or without its end.
std::vector<std::string> GeneratedLogs() {
  std::vector<std::string> logs = {"",          "\r",         "\n",       "\r\n",    "\x1a",
                                   "a",         "a\r",        "a\r\n\n",  "\r\r\n",  "\n\r",
                                   "a\x1a\r\n", "a\r\x1a\nb", "\0\r\n\0", "\r\n\x1a"};
  logs[12] = std::string("\0\r\n\0", 4);
  std::mt19937 random(7);
  const std::string bytes = std::string("\r\n\x1a", 3) + std::string(1, '\0') + "ab";
  for (int n = 0; n < 300; ++n) {
    std::string log;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      const unsigned pick = random() % 20;
      // Mostly text and CR LF pairs, now and then a Ctrl-Z.
      if (pick < 8) {
        log += 'a' + static_cast<char>(pick);
      } else if (pick < 13) {
        log += "\r\n";
      } else if (pick == 19 && random() % 4 != 0) {
        log += '\r';
      } else {
        log += bytes[random() % bytes.size()];
      }
    }
    logs.push_back(log);
  }
  logs.push_back(std::string(5000, 'l') + "\r\nshort\rlone\r\n" + std::string(3000, 'm'));
  return logs;
}

class LineTextTest : public ::testing::Test {
 protected:
  LineTextTest() { host.cwd = dir.path(); }

  // What CopyLine's loop writes, read line by line from a file: each line
  // in pieces, then its own line end, one step a line.
  Copied LineByLine(const std::string& text) {
    WriteFile(dir / "LOG", text);
    TextFile file(platform);
    file.SetName("LOG");
    file.Open();
    Copied out;
    std::string piece;
    while (!file.Eof()) {
      ++out.lines;
      while (!file.ReadPiece(piece, 3)) out.text += piece;
      out.text += piece + std::string(file.line_end());
    }
    file.Close();
    return out;
  }

  ScratchDir dir;
  FakeHost host;
  Platform platform{host};
};

TEST_F(LineTextTest, PiecesCutAnywhereGiveTheLineByLineCopy) {
  for (const std::string& log : GeneratedLogs()) {
    const Copied expected = LineByLine(log);
    // One cut at every place, then pieces of every small size.
    for (std::size_t cut = 0; cut <= log.size(); ++cut) {
      ASSERT_EQ(InPieces(log, {cut}), expected)
          << "cut at " << cut << " of " << ::testing::PrintToString(log);
    }
    for (std::size_t size = 1; size <= 9 && size <= log.size(); ++size) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = size; at < log.size(); at += size) cuts.push_back(at);
      ASSERT_EQ(InPieces(log, cuts), expected) << "pieces of " << size;
    }
  }
}

// What the rules write is left as it is by them, and its lines are those
// counted: a copy made through the rules goes back byte for byte, as its
// lines counted once (the write-back of a trim, callerlog/log_copy.h).
TEST_F(LineTextTest, WhatTheRulesWriteTheyLeaveAsItIs) {
  for (const std::string& log : GeneratedLogs()) {
    const Copied once = LineByLine(log);
    const Copied again = LineByLine(once.text);
    EXPECT_EQ(again.text, once.text) << ::testing::PrintToString(log);
    EXPECT_EQ(again.lines, once.lines) << ::testing::PrintToString(log);
    if (once.text.empty()) continue;
    LineText rules;
    std::string scratch;
    EXPECT_EQ(rules.Take(once.text, scratch).data(), once.text.data());
  }
}

// A text without lone CRs comes back as the piece itself, not copied; a LF
// alone ends a line and stays its end.
TEST_F(LineTextTest, ATextInLinesIsGivenAsItIs) {
  LineText rules;
  std::string scratch;
  const std::string piece = "one\r\ntwo\nstill two\r\nthree";
  const std::string_view text = rules.Take(piece, scratch);
  EXPECT_EQ(text.data(), piece.data());
  EXPECT_EQ(text, piece);
  EXPECT_EQ(rules.lines(), 4u);
  EXPECT_EQ(rules.Finish(), "\r\n");
}

// Through a file: the lines read before, a line longer than a piece, and a
// Ctrl-Z that ends the text for later reads too.
TEST_F(LineTextTest, AFileIsReadOnInPieces) {
  const std::string long_line(TextFile::kTextPieceSize + 100, 'l');
  WriteFile(dir / "LOG", "first\r\n" + long_line + "\rlast\x1atrailing");
  TextFile file(platform);
  file.SetName("LOG");
  file.Open();
  EXPECT_EQ(file.ReadLine(), "first");
  LineText rules;
  std::string scratch, copied;
  std::string_view text;
  bool more = true;
  int reads = 0;
  do {
    more = file.ReadText(rules, scratch, text);
    copied += text;
    ++reads;
  } while (more);
  EXPECT_EQ(copied, long_line + "\r\nlast\r\n");
  EXPECT_EQ(rules.lines(), 2u);
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(file.Eof());
  EXPECT_FALSE(file.ReadText(rules, scratch, text));
  EXPECT_EQ(text, "");
  file.Close();
}

}  // namespace
}  // namespace tavrimex
