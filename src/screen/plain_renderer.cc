#include "screen/plain_renderer.h"

namespace tavrimex {
namespace {

bool IsBlank(std::uint8_t glyph) { return glyph == ' ' || glyph == 0; }

}  // namespace

void PlainRenderer::Scrolled(const ScreenModel&, const std::vector<Cell>& gone) {
  gone_.push_back(Render(gone));
}

PlainRenderer::Line PlainRenderer::Render(const std::vector<Cell>& cells) const {
  // Cells the run never wrote hold whatever was there before it; here that
  // is nothing, so they count as blanks.
  std::size_t end = cells.size();
  while (end > 0 && (!cells[end - 1].written || IsBlank(cells[end - 1].glyph))) --end;
  Line line;
  line.shown = end > 0;
  for (std::size_t i = 0; i < end; ++i) {
    AppendGlyph(line.text, cells[i].written ? cells[i].glyph : ' ', charset_);
  }
  return line;
}

std::string PlainRenderer::Report(const ScreenModel& model) const {
  std::vector<Line> lines = gone_;
  for (int row = 1; row <= model.rows(); ++row) lines.push_back(Render(model.Row(row)));
  std::size_t first = 0, last = lines.size();
  while (first < last && !lines[first].shown) ++first;
  while (last > first && !lines[last - 1].shown) --last;
  std::string report;
  for (std::size_t i = first; i < last; ++i) report += lines[i].text + '\n';
  return report;
}

}  // namespace tavrimex
