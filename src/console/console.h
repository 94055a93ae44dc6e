#pragma once

#include <cstdint>
#include <string_view>

#include "screen/screen.h"

namespace tavrimex {

// Text colours of the PC screen by number.
namespace colour {
inline constexpr int kRed = 4;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
inline constexpr int kBlinkingLightRed = 140;  // 12 with the blink bit
}  // namespace colour

enum class BannerPlacement { kColumnOne, kCentred };

// All screen output of the run. Colours change on a colour display only:
// on a monochrome one every text comes out in the attribute in force, and
// no procedure restores a colour after itself.
class Console {
 public:
  explicit Console(Screen& screen) : screen_(screen) {}

  Screen& screen() { return screen_; }

  bool color_display() const { return color_display_; }
  char display_kind() const { return display_kind_; }
  std::uint8_t cursor_style() const { return cursor_style_; }

  // Text at the cursor, no line end; a line end alone.
  void Write(std::string_view text) { screen_.Write(text); }
  void WriteLine(std::string_view text = {}) { screen_.WriteLine(text); }

  void SetColor(int colour);
  void ColorWrite(int colour, std::string_view text);
  void ColorWriteLine(int colour, std::string_view text);
  // Clears the row and writes the text on it from its centring column
  // (column 1 for a text of 80 characters or more), then a line end.
  void CenterLine(int row, std::string_view text);
  void ColorCenterLine(int colour, int row, std::string_view text);
  // The text with "(" and ")" in yellow, the words between them in light
  // cyan and the rest in white; no line end.
  void BracketWrite(std::string_view text);
  // The four-row box below the cursor's row, at column 1 or 19; leaves the
  // cursor at column 1 of the row below it.
  void DrawBanner(BannerPlacement placement);

  void DetectDisplay();
  void HideCursor();
  void SetCursorStyle(std::uint8_t style);

  // The column at which a centred text of `length` characters starts.
  static int CentringColumn(std::size_t length);

 private:
  Screen& screen_;
  bool color_display_ = false;
  char display_kind_ = 'C';
  std::uint8_t cursor_style_ = 0;
};

}  // namespace tavrimex
