#pragma once

// A plain model of the caller log's line rules, written apart from the
// program's reader and line tests so that the fuzz targets can hold them to
// it: the text ends at the first Ctrl-Z; a line ends at CR, and one LF right
// after the CR belongs to its end (a LF alone ends nothing); a last line
// without an end is a line all the same.

#include <string>
#include <string_view>
#include <vector>

namespace tavrimex::fuzz {

inline std::vector<std::string> ModelLines(std::string_view bytes) {
  const std::string_view text = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t cr = text.find('\r', at);
    if (cr == std::string_view::npos) {
      lines.emplace_back(text.substr(at));
      break;
    }
    lines.emplace_back(text.substr(at, cr - at));
    at = cr + 1;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

inline bool ModelSeparator(std::string_view line) { return line.substr(0, 8) == "********"; }
inline bool ModelDated(std::string_view line) {
  return line.size() >= 6 && line[2] == '-' && line[5] == '-';
}
inline bool ModelOfDay(std::string_view line, std::string_view key) {
  return line.size() >= 8 && line.substr(0, 8) == key;
}

}  // namespace tavrimex::fuzz
