#pragma once

// A plain model of the caller log's line rules, written apart from the
// program's reader and line tests so that the fuzz targets can hold them to
// it: the text ends at the first Ctrl-Z; a line ends at CR, and one LF right
// after the CR belongs to its end, or at a LF alone; a last line without an
// end is a line all the same. Copied, a line keeps a LF alone as its end,
// and any other end becomes CR LF.

#include <string>
#include <string_view>
#include <vector>

namespace tavrimex::fuzz {

struct ModelLine {
  std::string text;
  std::string end;  // as a copy writes it
};

inline std::vector<ModelLine> ModelLinesWithEnds(std::string_view bytes) {
  const std::string_view text = bytes.substr(0, bytes.find('\x1a'));
  std::vector<ModelLine> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t stop = text.find_first_of("\r\n", at);
    if (stop == std::string_view::npos) {
      lines.push_back({std::string(text.substr(at)), "\r\n"});
      break;
    }
    const bool lf_alone = text[stop] == '\n';
    lines.push_back({std::string(text.substr(at, stop - at)), lf_alone ? "\n" : "\r\n"});
    at = stop + 1;
    if (!lf_alone && at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

// Where each line of ModelLinesWithEnds begins in `bytes`.
inline std::vector<std::size_t> ModelLineStarts(std::string_view bytes) {
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  for (const ModelLine& line : ModelLinesWithEnds(bytes)) {
    starts.push_back(at);
    at += line.text.size() + 1;
    if (line.end == "\r\n" && at < bytes.size() && bytes[at - 1] == '\r' && bytes[at] == '\n') ++at;
  }
  return starts;
}

inline std::vector<std::string> ModelLines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (ModelLine& line : ModelLinesWithEnds(bytes)) lines.push_back(std::move(line.text));
  return lines;
}

inline bool ModelSeparator(std::string_view line) { return line.substr(0, 8) == "********"; }
inline bool ModelDated(std::string_view line) {
  return line.size() >= 6 && line[2] == '-' && line[5] == '-';
}
inline bool ModelOfDay(std::string_view line, std::string_view key) {
  return line.size() >= 8 && line.substr(0, 8) == key;
}

// A line dated 03-01-95 or later, the trim's first kept line on the 1st of
// March 1995: "MM-DD-YY" in digits, a real month and day, the year read in
// the century around 1995 (46 to 99 the 1900s, 00 to 45 the 2000s).
inline bool ModelDatedFromMarch1995(std::string_view line) {
  if (line.size() < 8 || line[2] != '-' || line[5] != '-') return false;
  for (const int at : {0, 1, 3, 4, 6, 7}) {
    if (line[at] < '0' || line[at] > '9') return false;
  }
  const auto two = [&](int at) { return (line[at] - '0') * 10 + (line[at + 1] - '0'); };
  const int month = two(0), day = two(3), yy = two(6);
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  const int year = yy >= 46 ? 1900 + yy : 2000 + yy;
  return year > 1995 || (year == 1995 && month >= 3);
}

}  // namespace tavrimex::fuzz
