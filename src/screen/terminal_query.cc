#include "screen/terminal_query.h"

#include <charconv>

namespace tavrimex {
namespace {

// "row;col" with both numbers from 1 on.
std::optional<TerminalAnswers::Position> ParsePosition(std::string_view params) {
  const std::size_t semi = params.find(';');
  if (semi == std::string_view::npos) return std::nullopt;
  TerminalAnswers::Position p;
  const std::string_view row = params.substr(0, semi), column = params.substr(semi + 1);
  auto [r_end, r_ec] = std::from_chars(row.data(), row.data() + row.size(), p.row);
  auto [c_end, c_ec] = std::from_chars(column.data(), column.data() + column.size(), p.column);
  if (r_ec != std::errc() || c_ec != std::errc() || r_end != row.data() + row.size() ||
      c_end != column.data() + column.size() || p.row < 1 || p.column < 1) {
    return std::nullopt;
  }
  return p;
}

}  // namespace

TerminalAnswers ScanAnswers(std::string_view input) {
  TerminalAnswers answers;
  std::size_t i = 0;
  while ((i = input.find("\x1b[", i)) != std::string_view::npos) {
    std::size_t j = i + 2;
    while (j < input.size() && input[j] >= 0x30 && input[j] <= 0x3F) ++j;  // parameters
    const std::string_view params = input.substr(i + 2, j - i - 2);
    while (j < input.size() && input[j] >= 0x20 && input[j] <= 0x2F) ++j;  // intermediates
    if (j >= input.size()) break;  // the rest has not come yet
    const char final_byte = input[j];
    if (final_byte < 0x40 || final_byte > 0x7E) {  // broken off: look on from here
      i = j;
      continue;
    }
    if (final_byte == 'R' && !answers.position) answers.position = ParsePosition(params);
    if (final_byte == 'c' && !params.empty() && params[0] == '?') answers.attributes = true;
    i = j + 1;
  }
  return answers;
}

}  // namespace tavrimex
