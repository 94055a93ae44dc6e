// The line reader over arbitrary bytes: every line as the model gives it,
// cut at the capacity asked for, then the end for good; read line by line,
// and scanned in place (NextLine), each line found again where the scan
// said it begins. The dated line search, by each of its paths, over the
// same bytes in pieces of the file's size and of a size the input chooses,
// finds the model's first line dated 03-01-95 or later where it begins,
// the lines up to it counted (or every line, and the Ctrl-Z that ended the
// text), and the line before it where the model has it.
//
// Input: one byte choosing the capacity (and the size of the search's small
// pieces), one choosing whether the bytes begin just before the end of the
// reader's first buffer or of the scan's first piece (so that lines, CR LF
// pairs and Ctrl-Z fall across their refills), then the file's bytes.

#include <array>

#include "callerlog/log_records.h"
#include "fuzz_target.h"
#include "log_model.h"
#include "os/dated_line_search.h"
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

bool DatedFromMarch1995(const void*, std::string_view head) {
  return IsLineDatedFrom(head, RunDate{1995, 3, 1});
}

void CheckSearch(std::string_view bytes, std::size_t piece, DatedLineSearch::Path path) {
  const std::string how = "search by path " + std::to_string(int(path)) + " in pieces of " +
                          std::to_string(piece) + ": ";
  const std::vector<std::string> lines = ModelLines(bytes);
  const std::vector<std::size_t> starts = ModelLineStarts(bytes);
  std::size_t first = 0;
  while (first < lines.size() && !ModelDatedFromMarch1995(lines[first])) ++first;
  DatedLineSearch search(DatedFromMarch1995, nullptr, path);
  bool found = false;
  for (std::size_t at = 0; !found && !search.ended() && at < bytes.size(); at += piece) {
    // Each piece on its own, as a file's buffer holds it.
    const std::string own(bytes.substr(at, piece));
    found = search.Take(own);
  }
  if (!found && !search.ended()) found = search.Finish();
  if (first < lines.size()) {
    Check(found, how + "the line was not found");
    Check(search.found_at() == std::int64_t(starts[first]), how + "found elsewhere");
    Check(search.lines() == first + 1, how + "lines up to it miscounted");
    return;
  }
  Check(!found, how + "found a line the model has not");
  Check(search.lines() == lines.size(),
        how + std::to_string(search.lines()) + " lines, not " + std::to_string(lines.size()));
  const std::size_t ctrl_z = bytes.find('\x1a');
  Check(search.ended() == (ctrl_z != std::string_view::npos), how + "the text's end");
  if (search.ended()) Check(search.ended_at() == std::int64_t(ctrl_z), how + "the Ctrl-Z's place");
}

void CheckLineBefore(Reader& r, std::string_view bytes) {
  const std::vector<std::size_t> starts = ModelLineStarts(bytes);
  TextFile file(r.platform);
  file.SetName("LOG");
  file.Open();
  for (std::size_t i = 0; i < starts.size(); i += 1 + starts.size() / 16) {
    const std::int64_t before = file.StartOfLineBefore(std::int64_t(starts[i]));
    Check(before == (i == 0 ? -1 : std::int64_t(starts[i - 1])),
          "the line before line " + std::to_string(i + 1));
  }
  file.Close();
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
  const std::size_t small_piece = 1 + static_cast<unsigned char>(input[0]) / 6 % 40;
  for (const auto path : {DatedLineSearch::Path::kPortable, DatedLineSearch::Path::kSse2,
                          DatedLineSearch::Path::kAvx2}) {
    if (!DatedLineSearch::Runs(path)) continue;
    CheckSearch(bytes, TextFile::kTextPieceSize, path);
    CheckSearch(bytes, small_piece, path);
  }
  try {
    CheckLineBefore(reader, bytes);
  } catch (const RunEnd& end) {
    Check(false, "the line before ended the run with " + std::to_string(end.exit_code));
  }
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
