// The line reader over arbitrary bytes: every line as the model gives it,
// cut at the capacity asked for, then the end for good; read line by line,
// and scanned in place (NextLine), each line found again where the scan
// said it begins.
//
// Input: one byte choosing the capacity, one choosing whether the bytes
// begin just before the end of the reader's first buffer or of the scan's
// first piece (so that lines, CR LF pairs and Ctrl-Z fall across their
// refills), then the file's bytes.

#include <array>

#include "fuzz_target.h"
#include "log_model.h"
#include "os/run_end.h"
#include "os/text_file.h"
#include "test_run.h"

namespace tavrimex::fuzz {
namespace {

struct Reader {
  test::ScratchDir dir;
  test::FakeHost host;
  Platform platform{host};
  Reader() { host.cwd = dir.path(); }
};

std::vector<std::string> ReadAll(Reader& r, std::size_t capacity) {
  TextFile file(r.platform);
  file.SetName("LOG");
  file.Open();
  std::vector<std::string> lines;
  // Both ways of reading, the reused line first holding something else.
  std::string reused = "left over";
  while (!file.Eof()) {
    if (lines.size() % 2 == 0) {
      lines.push_back(file.ReadLine(capacity));
    } else {
      file.ReadLineInto(reused, capacity);
      lines.push_back(reused);
    }
  }
  Check(file.ReadLine(capacity).empty(), "a read past the end gave text");
  Check(file.Eof(), "the end did not last");
  file.Close();
  return lines;
}

std::vector<std::string> ScanAll(Reader& r, std::size_t capacity) {
  TextFile file(r.platform);
  file.SetName("LOG");
  file.Open();
  std::vector<std::string> lines;
  std::vector<std::int64_t> starts;
  std::string scratch = "left over";
  std::string_view head;
  std::int64_t start = -1;
  while (file.NextLine(capacity, scratch, head, start)) {
    lines.emplace_back(head);
    starts.push_back(start);
  }
  Check(file.Eof(), "the scan ended before the end");
  Check(!file.NextLine(capacity, scratch, head, start), "a scan past the end gave a line");
  for (std::size_t i = 0; i < starts.size(); i += 1 + starts.size() / 16) {
    file.Seek(starts[i]);
    Check(file.ReadLine(capacity) == lines[i], "line " + std::to_string(i + 1) + " is elsewhere");
  }
  file.Close();
  return lines;
}

}  // namespace

TAVRIMEX_FUZZ_TARGET(line_reader) {
  if (input.size() < 2) return;
  static Reader reader;
  constexpr std::array<std::size_t, 6> kCapacities = {0, 1, 7, 8, 255, TextFile::kWholeLine};
  const std::size_t capacity = kCapacities[static_cast<unsigned char>(input[0]) % 6];
  const unsigned char place = static_cast<unsigned char>(input[1]);
  std::string bytes;
  if (place & 0x80) {
    const std::size_t edge = place & 0x40 ? TextFile::kTextPieceSize : TextFile::kBufferSize;
    bytes.assign(edge - (place & 0x3f) - 2, 'p');
    bytes += "\r\n";
  }
  bytes += input.substr(2);
  test::WriteFile(reader.dir / "LOG", bytes);

  std::vector<std::string> expected = ModelLines(bytes);
  for (std::string& line : expected) line = line.substr(0, std::min(capacity, line.size()));
  for (const bool scanned : {false, true}) {
    std::vector<std::string> lines;
    try {
      lines = scanned ? ScanAll(reader, capacity) : ReadAll(reader, capacity);
    } catch (const RunEnd& end) {
      Check(false, "reading ended the run with " + std::to_string(end.exit_code));
    }
    const std::string how = scanned ? "scanned " : "read ";
    Check(lines.size() == expected.size(),
          how + std::to_string(lines.size()) + " lines, not " + std::to_string(expected.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Check(lines[i] == expected[i], how + "line " + std::to_string(i + 1) + " differs");
    }
  }
}

}  // namespace tavrimex::fuzz
