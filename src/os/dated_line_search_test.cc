#include "os/dated_line_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "os/text_file.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using Path = DatedLineSearch::Path;
using test::FakeHost;
using test::ScratchDir;
using test::WriteFile;

constexpr std::size_t kPiece = TextFile::kTextPieceSize;

// The line looked for: dated 03-01-95 or later, as the date's text sorts.
bool FromMarch(const void* asked, std::string_view head) {
  ++*static_cast<int*>(const_cast<void*>(asked));
  return head.size() == 8 && head[2] == '-' && head[5] == '-' && head >= "03-01-95" &&
         head <= "12-31-99";
}

struct Outcome {
  bool found = false;
  std::int64_t at = -1;  // where the line found begins, or the Ctrl-Z
  std::uint64_t lines = 0;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << (o.found ? "found at " : "not found, end at ") << o.at << ", " << o.lines
             << " lines";
}

class DatedLineSearchTest : public ::testing::Test {
 protected:
  DatedLineSearchTest() { host.cwd = dir.path(); }

  // What the line reader gives for `bytes`: the first line that the test
  // takes (its first eight characters), its start and the lines up to it;
  // else every line, and where a Ctrl-Z ended the text.
  Outcome ByTheReader(const std::string& bytes) {
    WriteFile(dir / "LOG", bytes);
    TextFile file(platform);
    file.SetName("LOG");
    file.Open();
    Outcome o;
    int asked = 0;
    while (!file.Eof()) {
      const std::int64_t start = file.Tell();
      const std::string head = file.ReadLine(DatedLineSearch::kHeadLength);
      ++o.lines;
      if (FromMarch(&asked, head)) return {true, start, o.lines};
    }
    const std::size_t ctrl_z = bytes.find('\x1a');
    o.at = ctrl_z == std::string::npos ? -1 : std::int64_t(ctrl_z);
    file.Close();
    return o;
  }

  // The same by the search over `bytes` in pieces that end at `cuts`.
  static Outcome BySearch(const std::string& bytes, const std::vector<std::size_t>& cuts, Path path,
                          int* asked = nullptr) {
    int count = 0;
    DatedLineSearch search(FromMarch, asked ? asked : &count, path);
    // Each piece on its own, followed by bytes that a search reading past
    // its end would take for lines of the day.
    std::string own;
    const auto take = [&](std::string_view piece) {
      own.assign(piece);
      for (int i = 0; i < 8; ++i) own += "9\r03-01-95";
      return search.Take(std::string_view(own).substr(0, piece.size()));
    };
    std::size_t at = 0;
    bool found = false;
    for (std::size_t cut : cuts) {
      if (found || search.ended()) break;
      found = take(std::string_view(bytes).substr(at, cut - at));
      at = cut;
    }
    if (!found && !search.ended()) found = take(std::string_view(bytes).substr(at));
    if (!found && !search.ended()) found = search.Finish();
    EXPECT_EQ(found, search.found());
    if (found) return {true, search.found_at(), search.lines()};
    return {false, search.ended() ? search.ended_at() : -1, search.lines()};
  }

  static std::vector<Path> Paths() {
    std::vector<Path> paths;
    for (Path path : {Path::kPortable, Path::kSse2, Path::kAvx2}) {
      if (DatedLineSearch::Runs(path)) paths.push_back(path);
    }
    return paths;
  }

  // Pieces of `piece` bytes, as a file is read.
  static std::vector<std::size_t> PiecesOf(std::size_t size, std::size_t piece) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = piece; at < size; at += piece) cuts.push_back(at);
    return cuts;
  }

  ScratchDir dir;
  FakeHost host;
  Platform platform{host};
};

TEST_F(DatedLineSearchTest, FindsWhatTheLineReaderFindsOnEverySideOfAPiecesEdge) {
  const std::string day = "03-01-95 (00:01) CARL";
  const std::string before = "02-28-95 (23:59) BORIS";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"CR LF lines", before + "\r\n" + before + "\r\n" + day + "\r\n" + day + "\r\n"},
      {"CR lines", before + "\r" + before + "\r\r" + day + "\r"},
      {"LF lines", before + "\n" + day + "\n"},
      {"CR CR LF", before + "\r\r\n" + day},
      {"the first line", day + "\r\n" + before},
      {"the last line, without an end", before + "\r\n" + day},
      {"dashes where a date would be, no date", "x\r\nab-cd-ef\r\n03-0\r\n" + day},
      {"a date after a LF that is a CR's", before + "\r\n" + "\n" + day},
      {"a head of seven before the end", before + "\r\n03-01-9"},
      {"Ctrl-Z before the day", before + "\r\n\x1a" + day + "\r\n"},
      {"Ctrl-Z inside the day's head", before + "\r\n03-01-\x1a" + "95\r\n" + day},
      {"Ctrl-Z after the day", before + "\r\n" + day + "\x1a"},
      {"no line of the day", before + "\r\n" + before + "\r\n"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    // The same lines after text that puts them across a piece's end, in
    // every place, through every path and both ways of reading.
    for (std::size_t lead = 0; lead < 2 * DatedLineSearch::kHeadLength + 40; ++lead) {
      const std::string filler(kPiece - 32 + lead, 'f');
      const std::string bytes = c.bytes.empty() ? c.bytes : filler + "\r\n" + c.bytes;
      const Outcome expected = ByTheReader(bytes);
      for (Path path : Paths()) {
        EXPECT_EQ(BySearch(bytes, PiecesOf(bytes.size(), kPiece), path), expected)
            << c.what << ", lead " << lead << ", path " << int(path);
      }
    }
    // And cut into pieces of every small size.
    const Outcome expected = ByTheReader(c.bytes);
    for (Path path : Paths()) {
      for (std::size_t piece = 1; piece < 48; ++piece) {
        EXPECT_EQ(BySearch(c.bytes, PiecesOf(c.bytes.size(), piece), path), expected)
            << c.what << ", pieces of " << piece << ", path " << int(path);
      }
    }
  }
}

// Bytes of a caller log's kinds, in pieces of random sizes: each path finds
// what the line reader finds.
TEST_F(DatedLineSearchTest, RandomTextsInRandomPieces) {
  std::mt19937 random(20240301);
  const std::string alphabet = "\r\n\r\n-----0123456789 x";
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const std::size_t size = random() % 400;
    for (std::size_t i = 0; i < size; ++i) {
      bytes += random() % 200 == 0 ? '\x1a' : alphabet[random() % alphabet.size()];
      if (random() % 30 == 0) bytes += random() % 2 ? "\r\n02-28-95" : "\n03-01-95";
    }
    const Outcome expected = ByTheReader(bytes);
    std::vector<std::size_t> cuts;
    for (std::size_t at = random() % 70; at < bytes.size(); at += 1 + random() % 70) {
      cuts.push_back(at);
    }
    for (Path path : Paths()) {
      EXPECT_EQ(BySearch(bytes, cuts, path), expected) << "round " << round << " " << int(path);
    }
  }
}

// A line of more than a piece ended by a Ctrl-Z in the next piece, with a
// whole piece of text and a line of the day after it: the text ends at the
// Ctrl-Z, one line and no line of the day.
TEST_F(DatedLineSearchTest, TheTextEndsAtACtrlZBeyondALongLine) {
  const std::string bytes = std::string(kPiece + 10, 'a') + "\x1a" + std::string(kPiece, 'z') +
                            "\r\n03-01-95 (00:01) GHOST\r\n";
  const Outcome expected{false, std::int64_t(kPiece + 10), 1};
  ASSERT_EQ(ByTheReader(bytes), expected);
  for (Path path : Paths()) {
    EXPECT_EQ(BySearch(bytes, PiecesOf(bytes.size(), kPiece), path), expected) << int(path);
  }
  // As the caller log is read: the file's pieces.
  WriteFile(dir / "LOG", bytes);
  TextFile file(platform);
  file.SetName("LOG");
  file.Open();
  int asked = 0;
  DatedLineSearch search(FromMarch, &asked);
  std::string_view piece;
  while (!search.ended() && file.NextPiece(piece)) EXPECT_FALSE(search.Take(piece));
  EXPECT_FALSE(search.Finish());
  EXPECT_EQ(Outcome({false, search.ended_at(), search.lines()}), expected);
}

// A head the test refused is not asked about again: a log's lines come day
// by day.
TEST_F(DatedLineSearchTest, AskedOnceForEachRunOfTheSameHead) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += "02-28-95 (12:00) SAME DAY\r\n      Minutes Used: 3\r\n";
  bytes += "03-01-95 (00:01) NEXT\r\n";
  for (Path path : Paths()) {
    int asked = 0;
    EXPECT_EQ(BySearch(bytes, PiecesOf(bytes.size(), 4096), path, &asked),
              Outcome({true, std::int64_t(bytes.size()) - 23, 2001}))
        << int(path);
    EXPECT_EQ(asked, 2) << int(path);  // the first head and the day's
  }
}

TEST_F(DatedLineSearchTest, TheLineBeforeByTheLineRules) {
  const std::string long_line(3 * TextFile::kBufferSize + 7, 'l');
  const struct {
    std::string bytes;
    std::int64_t line_start, before;
  } cases[] = {
      {"a\r\nb", 3, 0},
      {"x\r\na\r\nb", 6, 3},
      {"x\ra\rb", 4, 2},
      {"x\na\nb", 4, 2},
      {"x\r\n\r\nb", 5, 3},
      {"x\r\r\nb", 4, 2},
      {"x\n\nb", 3, 2},
      {"b", 0, -1},
      {"x\r\n" + long_line + "\r\nb", std::int64_t(long_line.size()) + 5, 3},
      {long_line + "\nb", std::int64_t(long_line.size()) + 1, 0},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "LOG", c.bytes);
    TextFile file(platform);
    file.SetName("LOG");
    file.Open();
    EXPECT_EQ(file.StartOfLineBefore(c.line_start), c.before) << c.line_start;
    // The next read is where it was.
    EXPECT_EQ(file.ReadLine(1), c.bytes.substr(0, 1));
  }
}

}  // namespace
}  // namespace tavrimex
