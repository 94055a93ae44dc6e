#pragma once

#include <cstdint>
#include <string>

namespace tavrimex {

// How screen glyphs are spelled for the host's terminal or report.
enum class Charset { kUtf8, kAscii };

// The code point a code page 437 byte shows as on the PC screen. Bytes 01h
// to 1Fh and 7Fh are glyphs here (03h is the heart, U+2665), not control
// codes as a character-set converter would have them; 00h shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);

// A printable ASCII character that stands in for the glyph where the
// terminal cannot show it: letters without their accents, "+", "-" and "|"
// for box drawing, "#" for shades and blocks.
char Cp437ToAscii(std::uint8_t byte);

// Appends the glyph of `byte` in `charset`.
void AppendGlyph(std::string& out, std::uint8_t byte, Charset charset);
void AppendUtf8(std::string& out, char32_t code_point);

// The charset that the locale variables name: the first of LC_ALL, LC_CTYPE
// and LANG that is set and not empty decides; it names UTF-8 when its text
// holds "UTF-8" or "utf8" in any case. Null stands for an unset variable.
bool NamesUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

// The charset of the user's locale: UTF-8 when the locale variables name it
// (whether or not that locale is installed here) or the installed locale's
// codeset is UTF-8, else ASCII. The program's own locale stays as it is.
Charset LocaleCharset();

}  // namespace tavrimex
