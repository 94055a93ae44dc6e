#pragma once

#include <cstdint>
#include <string_view>

#include "screen/screen.h"

namespace tavrimex {

// Text colours of the PC screen, by their numbers there.
enum class Colour : std::uint8_t {
  kRed = 4,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
  kBlinkingLightRed = 140,  // 12 with the blink bit
};

// The display the run found: colour, or monochrome (which shows every text
// in the attribute in force and has a taller cursor cell).
enum class DisplayKind { kColour, kMonochrome };

enum class BannerPlacement { kColumnOne, kCentred };

// All screen output of the run. Colours change on a colour display only:
// on a monochrome one every text comes out in the attribute in force, and
// no procedure restores a colour after itself.
class Console {
 public:
  explicit Console(Screen& screen) : screen_(screen) {}

  bool color_display() const { return color_display_; }
  DisplayKind display_kind() const { return display_kind_; }
  std::uint8_t cursor_style() const { return cursor_style_; }

  // Text at the cursor, no line end; a line end alone.
  void Write(std::string_view text) { screen_.Write(text); }
  void WriteLine(std::string_view text = {}) { screen_.WriteLine(text); }

  void SetColor(Colour colour);
  void ColorWrite(Colour colour, std::string_view text);
  void ColorWriteLine(Colour colour, std::string_view text);
  // Clears the row and writes the text on it from its centring column
  // (column 1 for a text of 80 characters or more), then a line end.
  void CenterLine(int row, std::string_view text);
  void ColorCenterLine(Colour colour, int row, std::string_view text);
  // The text with "(" and ")" in yellow, the words between them in light
  // cyan and the rest in white; no line end.
  void BracketWrite(std::string_view text);
  // The four-row box below the cursor's row, at column 1 or 19; leaves the
  // cursor at column 1 of the row below it.
  void DrawBanner(BannerPlacement placement);

  // The attribute in force when the run began, which its end restores.
  void SaveAttribute() { saved_attribute_ = screen_.TextAttribute(); }
  std::uint8_t saved_attribute() const { return saved_attribute_; }

  void DetectDisplay();
  void HideCursor();
  void SetCursorStyle(std::uint8_t style);

  // The column at which a centred text of `length` characters starts.
  static int CentringColumn(std::size_t length);

 private:
  Screen& screen_;
  bool color_display_ = false;
  DisplayKind display_kind_ = DisplayKind::kColour;
  std::uint8_t cursor_style_ = 0;
  std::uint8_t saved_attribute_ = 0x07;
};

}  // namespace tavrimex
