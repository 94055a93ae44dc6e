/*
 * Puts coloured text, centred lines and the banner box on the screen it was given, keeping only
 * the display facts as its own state. Each colour change passes through SetColor, which does
 * nothing until DetectDisplay has found a colour display, so detection must run before the first
 * coloured write. The line and banner procedures set a colour and leave it in force for whatever
 * is written next. The cursor shape also depends on the detected display.
 */
#include "console/console.h"

#include <string>

#include "console/banner.h"

namespace tavrimex {
namespace {

// Code page 437 box and heart glyphs.
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4', kVertical = '\xB3';
constexpr char kHeart = '\x03';
// With the two borders this gives rows of 45 characters; the name row adds up as 2 + 8 + 3 + 16 +
// 3 + 11 + 2.
constexpr int kBoxInside = 43;

}  // namespace

int Console::CentringColumn(std::size_t length) {
  // 80 or 81 characters give column 0, which a cursor move ignores, so the
  // text starts where the clearing left the cursor: column 1. Longer texts
  // start there too.
  long column = 40 - static_cast<long>(length / 2);
  return column < 1 ? 1 : static_cast<int>(column);
}

void Console::SetColor(Colour colour) {
  if (color_display_) screen_.SetTextColor(static_cast<int>(colour));
}

void Console::ColorWrite(Colour colour, std::string_view text) {
  SetColor(colour);
  screen_.Write(text);
}

void Console::ColorWriteLine(Colour colour, std::string_view text) {
  SetColor(colour);
  screen_.WriteLine(text);
}

void Console::CenterLine(int row, std::string_view text) {
  screen_.MoveCursor(1, row);
  screen_.ClearToLineEnd();
  screen_.MoveCursor(CentringColumn(text.size()), row);
  screen_.WriteLine(text);
}

// The colour is set before the row is cleared, so the cleared cells take it too, even when the
// text is empty.
void Console::ColorCenterLine(Colour colour, int row, std::string_view text) {
  SetColor(colour);
  CenterLine(row, text);
}

// Brackets are not paired or counted: each one just switches the colour, so "x(y" leaves light
// cyan in force.
void Console::BracketWrite(std::string_view text) {
  SetColor(Colour::kWhite);
  for (char ch : text) {
    if (ch == '(') {
      ColorWrite(Colour::kYellow, "(");
      SetColor(Colour::kLightCyan);
    } else if (ch == ')') {
      ColorWrite(Colour::kYellow, ")");
      SetColor(Colour::kWhite);
    } else {
      screen_.Write(std::string_view(&ch, 1));
    }
  }
}

void Console::DrawBanner(BannerPlacement placement) {
  // Centred gives 40 - 21 = 19, so the box covers columns 19 to 63.
  const int column = placement == BannerPlacement::kCentred ? 40 - kBoxInside / 2 : 1;
  const std::string rule(kBoxInside, kHorizontal);
  const std::string heart(1, kHeart);
  const std::string side(1, kVertical);
  // Leaves the current row untouched, wherever the cursor stood on it.
  screen_.WriteLine();

  // The row is asked for again before each box row, because a line end on the bottom row scrolls
  // and the row number stays the same.
  screen_.MoveCursor(column, screen_.CursorRow());
  ColorWriteLine(Colour::kLightMagenta, std::string(1, kTopLeft) + rule + kTopRight);

  screen_.MoveCursor(column, screen_.CursorRow());
  ColorWrite(Colour::kLightMagenta, side + " ");
  ColorWrite(Colour::kLightGreen, kBannerName);
  ColorWrite(Colour::kRed, "  " + heart);
  ColorWrite(Colour::kWhite, kBannerCredit);
  ColorWrite(Colour::kRed, heart + "  ");
  ColorWrite(Colour::kLightGreen, kBannerVersion);
  ColorWriteLine(Colour::kLightMagenta, " " + side);

  screen_.MoveCursor(column, screen_.CursorRow());
  ColorWrite(Colour::kLightMagenta, side + " ");
  ColorWrite(Colour::kYellow, kBannerDate);
  // Nine blanks fill the row to 45: 2 + 13 + 9 + 19 + 2. A longer date or notice needs a shorter
  // gap.
  ColorWrite(Colour::kYellow, std::string(9, ' '));
  ColorWrite(Colour::kLightCyan, kBannerNotice);
  ColorWriteLine(Colour::kLightMagenta, " " + side);

  screen_.MoveCursor(column, screen_.CursorRow());
  ColorWriteLine(Colour::kLightMagenta, std::string(1, kBottomLeft) + rule + kBottomRight);
}

// Any mode but the monochrome one counts as colour.
void Console::DetectDisplay() {
  if (screen_.VideoMode() == ScreenModel::kMonochromeMode) {
    display_kind_ = DisplayKind::kMonochrome;
    color_display_ = false;
    cursor_style_ = 1;
  } else {
    display_kind_ = DisplayKind::kColour;
    color_display_ = true;
    cursor_style_ = 0;
  }
}

// Both numbers lie past the last cell line, 7 or 13, that SetCursorStyle uses.
void Console::HideCursor() { screen_.SetCursorShape(32, 32); }

void Console::SetCursorStyle(std::uint8_t style) {
  const bool mono = display_kind_ == DisplayKind::kMonochrome;
  const std::uint8_t last = mono ? 13 : 7;
  const std::uint8_t first = style == 1 ? 0 : static_cast<std::uint8_t>(last - 1);
  screen_.SetCursorShape(first, last);
}

}  // namespace tavrimex
