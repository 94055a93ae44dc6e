#include "screen/cp437.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <array>
#include <cctype>
#include <cstdlib>

namespace tavrimex {
namespace {

// The PC's glyphs for every byte.
// clang-format off
constexpr std::array<char16_t, 256> kGlyphs = {
    // 00h-1Fh: the control bytes' glyphs.
    u' ', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○', u'◙', u'♂', u'♀', u'♪', u'♫', u'☼',
    u'►', u'◄', u'↕', u'‼', u'¶', u'§', u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼',
    // 20h-7Fh: ASCII, and the house for 7Fh.
    u' ', u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'@', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'[', u'\\', u']', u'^', u'_',
    u'`', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'{', u'|', u'}', u'~', u'⌂',
    // 80h-FFh.
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00A0',
};

// Stand-ins for the bytes outside printable ASCII: 00h-1Fh, then 7Fh-FFh.
constexpr char kLowAscii[33] = " oo****o#o#**!!*><|!PS-|^v><L-^v";
constexpr char kHighAscii[130] =
    "^"                   // 7Fh
    "CueaaaaceeeiiiAA"    // 80h
    "EaAooouuyOUcLYPf"    // 90h
    "aiounNao?--24!<>"    // A0h
    "###|++++++|+++++"    // B0h
    "++++-++++++++=++"    // C0h
    "+++++++++++#####"    // D0h
    "aBGpSsutFTOd8fen"    // E0h
    "=+><||/~o..vn2# ";
// clang-format on   // F0h
static_assert(sizeof(kLowAscii) == 33 && sizeof(kHighAscii) == 130);

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) { return kGlyphs[byte]; }

char Cp437ToAscii(std::uint8_t byte) {
  if (byte < 0x20) return kLowAscii[byte];
  if (byte < 0x7F) return static_cast<char>(byte);
  return kHighAscii[byte - 0x7F];
}

// Each range takes the shortest encoding: U+2665 needs three bytes, E2h 99h A5h, from its top 4,
// middle 6 and low 6 bits. The value is not checked, so the caller must pass a valid code point.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // No glyph of the table comes here, as its entries are single 16-bit units.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// ASCII adds one byte for each glyph, UTF-8 one to three, so the length of the text does not tell
// the screen columns.
void AppendGlyph(std::string& out, std::uint8_t byte, Charset charset) {
  if (charset == Charset::kAscii) {
    out += Cp437ToAscii(byte);
  } else {
    AppendUtf8(out, Cp437ToUnicode(byte));
  }
}

bool NamesUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    // The cast keeps bytes above 7Fh from reaching tolower as negative values, for which it is
    // undefined.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Returns in the first round that finds a value, so a later variable cannot overrule it.
    return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
  }
  return false;
}

Charset LocaleCharset() {
  if (NamesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"))) {
    return Charset::kUtf8;
  }
  // A locale object of its own, so the process's locale (and with it every
  // byte-wise case rule of the program) stays "C".
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  // The user's locale is not installed or its name is invalid.
  if (user == static_cast<locale_t>(0)) return Charset::kAscii;
  // The text may belong to the locale object, so it is compared before that is freed.
  const char* codeset = nl_langinfo_l(CODESET, user);
  const bool utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  freelocale(user);
  return utf8 ? Charset::kUtf8 : Charset::kAscii;
}

}  // namespace tavrimex
