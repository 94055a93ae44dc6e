#include "os/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <tuple>
#include <vector>

#include "os/run_end.h"
#include "test_run.h"

namespace tavrimex {
namespace {

using test::FakeHost;
using test::FileSizeLimit;
using test::MakeDir;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

class TextFileTest : public ::testing::Test {
 protected:
  TextFileTest() { host.cwd = dir.path(); }

  // Every line of `name`, read until Eof.
  std::vector<std::string> ReadAll(const std::string& name, std::size_t capacity = 255) {
    TextFile file(platform);
    file.SetName(name);
    file.Open();
    std::vector<std::string> lines;
    while (!file.Eof()) lines.push_back(file.ReadLine(capacity));
    file.Close();
    return lines;
  }

  // Every line of `name` as the in-place scan finds it, each found again by
  // a read from where the scan said it begins.
  std::vector<std::string> ScanAll(const std::string& name, std::size_t capacity = 255) {
    TextFile file(platform);
    file.SetName(name);
    file.Open();
    std::vector<std::string> lines;
    std::vector<std::int64_t> starts;
    std::string scratch;
    std::string_view head;
    std::int64_t start = 0;
    while (file.NextLine(capacity, scratch, head, start)) {
      lines.emplace_back(head);
      starts.push_back(start);
    }
    EXPECT_TRUE(file.Eof());
    for (std::size_t i = 0; i < starts.size(); ++i) {
      file.Seek(starts[i]);
      EXPECT_EQ(file.ReadLine(capacity), lines[i]) << "line " << i + 1;
    }
    file.Close();
    return lines;
  }

  // The DOS number that `op` ended the run with, or 0.
  template <typename Op>
  static int RunEndOf(Op op) {
    try {
      op();
    } catch (const RunEnd& end) {
      return end.exit_code;
    }
    return 0;
  }

  ScratchDir dir;
  FakeHost host;
  Platform platform{host};
};

using Lines = std::vector<std::string>;

TEST_F(TextFileTest, LinesEndAtCrLfCrOrLfAndTheTextAtCtrlZ) {
  const struct {
    std::string bytes;
    Lines lines;
    std::string ends;  // what each line keeps as its end: n for LF, r for CR LF
  } cases[] = {
      {"", {}, ""},
      {"one\r\ntwo\r\n", {"one", "two"}, "rr"},
      {"one\r\ntwo", {"one", "two"}, "rr"},  // the last line needs no line end
      {"a\rb\r\n", {"a", "b"}, "rr"},        // a CR alone ends a line
      // A log touched by POSIX tools: a LF alone ends a line and stays its end.
      {"a\nb\r\nc\n", {"a", "b", "c"}, "nrn"},
      {"a\r\n\nb\r\n", {"a", "", "b"}, "rnr"},  // only one LF is taken with the CR
      {"\n\r\r\n", {"", "", ""}, "nrr"},
      {"\r\n\r\n", {"", ""}, "rr"},
      {"a\r\nb\x1a"
       "c\r\nd\r\n",
       {"a", "b"},
       "rr"},  // nothing after Ctrl-Z is read
      {"\x1a\r\nx", {}, ""},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "LOG", c.bytes);
    EXPECT_EQ(ReadAll("LOG"), c.lines) << c.bytes;
    EXPECT_EQ(ScanAll("LOG"), c.lines) << c.bytes;
    TextFile file(platform);
    file.SetName("LOG");
    file.Open();
    std::string ends;
    while (!file.Eof()) {
      file.ReadLine();
      ends += file.line_end() == "\n" ? 'n' : 'r';
    }
    EXPECT_EQ(ends, c.ends) << c.bytes;
  }
}

TEST_F(TextFileTest, ACapacityKeepsTheStartAndSkipsTheRestOfTheLine) {
  WriteFile(dir / "LOG", "abcdef\r\nxy\rlonger line\r\n\nz\nlong LF line\n");
  EXPECT_EQ(ReadAll("LOG", 3), (Lines{"abc", "xy", "lon", "", "z", "lon"}));
  EXPECT_EQ(ReadAll("LOG", 0), (Lines{"", "", "", "", "", ""}));
  EXPECT_EQ(ScanAll("LOG", 3), (Lines{"abc", "xy", "lon", "", "z", "lon"}));
}

TEST_F(TextFileTest, AtTheEndReadsGiveEmptyTextsAndCtrlZStaysTheEnd) {
  WriteFile(dir / "LOG",
            "only\x1a"
            "after\r\n");
  TextFile file(platform);
  file.SetName("LOG");
  file.Open();
  EXPECT_FALSE(file.Eof());
  EXPECT_EQ(file.ReadLine(), "only");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.ReadLine(), "");
  }
}

TEST_F(TextFileTest, WholeLinesOfMegabytesAcrossTheBuffer) {
  // Line ends fall on every side of the buffer's edges.
  const std::string big(3 * TextFile::kBufferSize + 17, 'x');
  const std::string edge(TextFile::kBufferSize - 1, 'y');
  WriteFile(dir / "LOG", big + "\r\n" + edge + "\r\n" + "z\r\n");
  EXPECT_EQ(ReadAll("LOG", TextFile::kWholeLine), (Lines{big, edge, "z"}));
  EXPECT_EQ(ReadAll("LOG", 5), (Lines{"xxxxx", "yyyyy", "z"}));

  const std::string cr_at_edge(TextFile::kBufferSize - 1, 'w');
  WriteFile(dir / "LOG", cr_at_edge + "\r\nnext");
  EXPECT_EQ(ReadAll("LOG", TextFile::kWholeLine), (Lines{cr_at_edge, "next"}));
}

// The scan reads pieces of kTextPieceSize: lines, CR LF pairs and the
// Ctrl-Z that ends the text fall on every side of a piece's end.
TEST_F(TextFileTest, TheScanFindsEveryLineAcrossItsPieces) {
  const std::size_t piece = TextFile::kTextPieceSize;
  const std::string long_line(2 * piece + 5, 'l');
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"CR at a piece's end, its LF in the next", std::string(piece - 1, 'a') + "\r\nnext\r\n"},
      {"CR alone at a piece's end", std::string(piece - 1, 'a') + "\rnext"},
      {"LF alone at a piece's end", std::string(piece - 1, 'a') + "\nnext\n"},
      {"a line across pieces", "first\r\n" + long_line + "\r\nlast"},
      {"a line across pieces ending at a CR there",
       "x\r\n" + std::string(piece - 3, 'b') + "cc\r\n"},
      {"Ctrl-Z opening the next piece", std::string(piece - 2, 'a') + "\r\n\x1a" + "after\r\n"},
      {"Ctrl-Z ending a line across pieces", std::string(piece + 10, 'a') + "\x1a" + "after"},
      {"Ctrl-Z ending a line across pieces, a piece before more lines",
       std::string(piece + 10, 'a') + "\x1a" + std::string(piece, 'z') +
           "\r\n03-01-95 (00:01) GHOST\r\n"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "LOG", c.bytes);
    for (const std::size_t capacity : {std::size_t(255), TextFile::kWholeLine}) {
      EXPECT_EQ(ScanAll("LOG", capacity), ReadAll("LOG", capacity)) << c.what;
    }
  }
}

TEST_F(TextFileTest, WrittenLinesEndWithCrLfAndLongOnesStayWhole) {
  const std::string big(2 * TextFile::kBufferSize, 'b');
  TextFile file(platform);
  file.SetName("NEW.LOG");
  file.Create();
  file.Write("part ");
  file.WriteLine("one");
  file.WriteLine(big);
  file.WriteLine("");
  file.Close();
  EXPECT_EQ(ReadFile(dir / "NEW.LOG"), "part one\r\n" + big + "\r\n\r\n");
}

TEST_F(TextFileTest, RewriteEmptiesTheFileInPlace) {
  WriteFile(dir / "caller1", "old contents\r\n");
  struct stat before, after;
  ASSERT_EQ(::stat((dir / "caller1").c_str(), &before), 0);
  TextFile file(platform);
  file.SetName("CALLER1");  // found ignoring case
  file.Create();
  file.WriteLine("new");
  file.Close();
  ASSERT_EQ(::stat((dir / "caller1").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(dir / "caller1"), "new\r\n");
}

// A line of any length comes in pieces of at most the size asked for, and
// the position can be taken and gone back to, inside the buffer and beyond.
TEST_F(TextFileTest, PiecesOfLongLinesAndGoingBack) {
  const std::string big(3 * TextFile::kBufferSize + 5, 'x');
  WriteFile(dir / "LOG", "ab\r\n" + big + "\r\nlast" + "\x1a" + "junk");
  TextFile file(platform);
  file.SetName("LOG");
  file.Open();
  std::string piece;
  EXPECT_TRUE(file.ReadPiece(piece, 2));
  EXPECT_EQ(piece, "ab");
  const std::int64_t big_start = file.Tell();
  EXPECT_EQ(big_start, 4);
  std::string whole;
  std::size_t pieces = 0;
  bool ended = false;
  while (!ended) {
    ended = file.ReadPiece(piece, 1000);
    EXPECT_LE(piece.size(), 1000u);
    whole += piece;
    ++pieces;
  }
  EXPECT_EQ(whole, big);
  EXPECT_GT(pieces, big.size() / 1000);
  EXPECT_EQ(file.ReadLine(), "last");
  EXPECT_TRUE(file.Eof());

  file.Seek(big_start);  // long since out of the buffer
  EXPECT_EQ(file.ReadLine(3), "xxx");
  EXPECT_EQ(file.Tell(), static_cast<std::int64_t>(4 + big.size() + 2));
  file.Seek(0);
  EXPECT_EQ(file.ReadLine(), "ab");
  file.Seek(1);  // inside the buffer
  EXPECT_EQ(file.ReadLine(), "b");
  file.Close();
}

// A file created afresh has exactly the bits asked for and never goes
// through what already stands under its name; a read may refuse a link.
TEST_F(TextFileTest, CreatedAfreshNeverThroughALink) {
  const mode_t mask = ::umask(077);
  TextFile file(platform);
  file.SetName("COPY");
  file.CreateNew(0664);
  file.WriteLine("copy");
  file.Close();
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat((dir / "COPY").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_EQ(ReadFile(dir / "COPY"), "copy\r\n");

  WriteFile(dir / "TARGET", "keep");
  ASSERT_EQ(::symlink("TARGET", (dir / "LINK").c_str()), 0);
  ASSERT_EQ(::symlink("NOWHERE", (dir / "DANGLING").c_str()), 0);
  for (const char* name : {"COPY", "LINK", "DANGLING"}) {
    file.SetName(name);
    EXPECT_NE(RunEndOf([&] { file.CreateNew(0600); }), 0) << name;
  }
  EXPECT_EQ(ReadFile(dir / "TARGET"), "keep");
  EXPECT_FALSE(test::Exists(dir / "NOWHERE"));

  file.SetName("LINK");
  EXPECT_NE(RunEndOf([&] { file.Open(TextFile::Links::kRefuse); }), 0);
  file.Open();
  EXPECT_EQ(file.ReadLine(), "keep");
  file.Close();
}

TEST_F(TextFileTest, AppendCutsAtTheFirstCtrlZOfTheLast128Bytes) {
  const std::string early = "a\x1a" + std::string(200, 'p');  // before the window
  const struct {
    std::string bytes;
    std::string after;
  } cases[] = {
      {"", "+\r\n"},
      {"x\r\n", "x\r\n+\r\n"},
      {"x\r\n\x1a", "x\r\n+\r\n"},
      {"x\r\n\x1a\x1a"
       "junk\x1a",
       "x\r\n+\r\n"},
      {std::string(100, 'q') + "\x1a" + std::string(27, 'r'), std::string(100, 'q') + "+\r\n"},
      {early, early + "+\r\n"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "ERR", c.bytes);
    TextFile file(platform);
    file.SetName("ERR");
    file.Append();
    file.WriteLine("+");
    file.Close();
    EXPECT_EQ(ReadFile(dir / "ERR"), c.after) << c.bytes.size();
  }
}

TEST_F(TextFileTest, OpeningAnOpenFileClosesItFirst) {
  TextFile file(platform);
  file.SetName("A");
  file.Create();
  file.WriteLine("kept");
  file.Open();  // writes out the buffer before reading
  EXPECT_EQ(file.ReadLine(), "kept");
  file.Append();
  file.WriteLine("more");
  file.Close();
  EXPECT_EQ(ReadFile(dir / "A"), "kept\r\nmore\r\n");
}

void Open(TextFile& file) { file.Open(); }
void Create(TextFile& file) { file.Create(); }
void Append(TextFile& file) { file.Append(); }

TEST_F(TextFileTest, FailuresEndTheRunInCheckedModeWithTheirNumber) {
  WriteFile(dir / "plain", "");
  MakeDir(dir / "folder");
  const struct {
    const char* name;
    void (*open)(TextFile&);
    int error;
  } cases[] = {
      {"MISSING", Open, 2},      {"NODIR/FILE", Open, 3},       {"NODIR/FILE", Create, 3},
      {"PLAIN/FILE", Create, 3},  // a file where a folder should be
      {"FOLDER", Open, 5},       {"FOLDER", Create, 5},         {"FOLDER", Append, 5},
      {"MISSING", Append, 2},    {"C:\\BBS\\CALLER1", Open, 3},
  };
  for (const auto& c : cases) {
    TextFile file(platform);
    file.SetName(c.name);
    EXPECT_EQ(RunEndOf([&] { c.open(file); }), c.error) << c.name;
    EXPECT_FALSE(file.is_open());
  }
  EXPECT_FALSE(test::Exists(dir / "MISSING"));
}

TEST_F(TextFileTest, APipeWithoutWriterDoesNotHangTheOpen) {
  ASSERT_EQ(::mkfifo((dir / "PIPE").c_str(), 0600), 0);
  EXPECT_EQ(ReadAll("PIPE"), Lines{});
}

TEST_F(TextFileTest, CloseAndEraseNeedTheRightState) {
  TextFile file(platform);
  file.SetName("X");
  EXPECT_EQ(RunEndOf([&] { file.Close(); }), 103);
  file.Create();
  EXPECT_EQ(RunEndOf([&] { file.Remove(); }), 5);  // still open
  EXPECT_EQ(RunEndOf([&] { file.ReadLine(); }), 104);
  file.Close();
  EXPECT_EQ(RunEndOf([&] { file.Close(); }), 103);
  EXPECT_EQ(RunEndOf([&] { file.Write("x"); }), 103);
  file.Remove();
  EXPECT_FALSE(test::Exists(dir / "X"));
  EXPECT_EQ(RunEndOf([&] { file.Remove(); }), 2);
}

// A held operation gives its number back; nothing is kept that would stop
// the operations after it, on that file or another.
TEST_F(TextFileTest, AHeldFailureIsGivenBackAndBlocksNothing) {
  WriteFile(dir / "LOG", "line\r\n");
  TextFile out(platform);
  out.SetName("OUT");
  out.Create();
  out.WriteLine("before");

  TextFile missing(platform);
  missing.SetName("MISSING");
  EXPECT_EQ(missing.TryOpen(), 2);
  EXPECT_FALSE(missing.is_open());
  std::string line = "left over";
  EXPECT_EQ(missing.TryReadEditedLine(line, 255), 103);
  EXPECT_EQ(line, "");
  EXPECT_EQ(missing.TryClose(), 103);
  EXPECT_EQ(missing.TryRemove(), 2);

  out.WriteLine("after");
  TextFile log(platform);
  log.SetName("LOG");
  EXPECT_EQ(log.TryOpen(), 0);
  EXPECT_EQ(log.TryReadEditedLine(line, 255), 0);
  EXPECT_EQ(line, "line");
  EXPECT_EQ(log.TryClose(), 0);
  EXPECT_EQ(out.TryClose(), 0);
  EXPECT_EQ(ReadFile(dir / "OUT"), "before\r\nafter\r\n");
}

TEST_F(TextFileTest, ADiskFullSurfacesWhereTheBufferIsWrittenOut) {
  TextFile file(platform);
  file.SetName("/dev/full");
  file.Create();
  file.WriteLine("buffered");  // waits in the buffer
  EXPECT_EQ(file.TrySync(), 101);
  EXPECT_EQ(file.TryClose(), 101);  // the buffer was tried once more
  EXPECT_FALSE(file.is_open());

  file.Create();
  file.WriteLine("buffered");
  EXPECT_EQ(RunEndOf([&] { file.Close(); }), 101);
  EXPECT_FALSE(file.is_open());

  file.Create();
  const std::string chunk(1000, 'c');
  EXPECT_EQ(RunEndOf([&] {
              for (std::size_t i = 0; i < TextFile::kBufferSize / 1000 + 1; ++i) {
                file.WriteLine(chunk);
              }
            }),
            101);
}

TEST_F(TextFileTest, AFailedWriteLeavesNoPieceOfALine) {
  const std::string line(99, 'L');  // 101 bytes with its line end
  TextFile file(platform);
  file.SetName("COPY");
  file.Create();
  {
    FileSizeLimit limit(3 * TextFile::kBufferSize / 2);
    EXPECT_EQ(RunEndOf([&] {
                for (int written = 0; written < 10000; ++written) file.WriteLine(line);
              }),
              101);
    std::ignore = file.TryClose();
  }
  const std::string copy = ReadFile(dir / "COPY");
  // Only whole buffers reached the file, and every line in it is whole.
  EXPECT_EQ(copy.size() % 101, 0u);
  EXPECT_GT(copy.size(), 0u);
  EXPECT_LE(copy.size(), TextFile::kBufferSize);
  EXPECT_EQ(copy.substr(copy.size() - 101), line + "\r\n");
}

TEST_F(TextFileTest, SyncWritesOutTheBuffer) {
  TextFile file(platform);
  file.SetName("COPY");
  file.Create();
  file.WriteLine("durable");
  EXPECT_EQ(ReadFile(dir / "COPY"), "");
  file.Sync();
  EXPECT_EQ(ReadFile(dir / "COPY"), "durable\r\n");
  file.Close();
}

}  // namespace
}  // namespace tavrimex
