#include "screen/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace tavrimex {
namespace {

// The system's converter knows the printable half of the code page; it is
// the second opinion on the table for those bytes.
std::string SystemUtf8(std::uint8_t byte) {
  // An empty result stands for a missing converter or a byte it cannot convert.
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  char in = static_cast<char>(byte);
  char out[8];
  char* in_p = &in;
  char* out_p = out;
  std::size_t in_left = 1, out_left = sizeof out;
  const std::size_t rc = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return {};
  return std::string(out, out_p);
}

TEST(Cp437, PrintableBytesAgreeWithTheSystemConverter) {
  if (SystemUtf8('A').empty()) GTEST_SKIP() << "no IBM437 converter on this system";
  for (int b = 0x20; b < 0x100; ++b) {
    // The converter takes 7Fh for the delete control code, while the table has the house there.
    if (b == 0x7F) continue;
    std::string ours;
    AppendGlyph(ours, static_cast<std::uint8_t>(b), Charset::kUtf8);
    EXPECT_EQ(ours, SystemUtf8(static_cast<std::uint8_t>(b))) << std::hex << b;
  }
}

TEST(Cp437, ControlBytesShowTheirGlyphs) {
  EXPECT_EQ(Cp437ToUnicode(0x03), U'\u2665');  // the heart
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0x07), U'\u2022');
  EXPECT_EQ(Cp437ToUnicode(0x1B), U'\u2190');
  EXPECT_EQ(Cp437ToUnicode(0x1F), U'\u25BC');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  // No entry may be a control code, which a terminal would obey instead of showing.
  for (int b = 0; b < 0x20; ++b) EXPECT_GE(Cp437ToUnicode(static_cast<std::uint8_t>(b)), U' ');
}

TEST(Cp437, AsciiStandInsArePrintable) {
  for (int b = 0; b < 0x100; ++b) {
    const char ch = Cp437ToAscii(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << std::hex << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(ch, b);
    }
  }
  std::string box;
  for (std::uint8_t b : {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xBA, 0xCD, 0x03, 0x82, 0xE1}) {
    AppendGlyph(box, b, Charset::kAscii);
  }
  // One character for each byte above: corners give "+", the double lines BAh and CDh give "|" and
  // "=", and 82h loses its accent.
  EXPECT_EQ(box, "+-+|++|=*eB");
}

TEST(Cp437, Utf8Encoding) {
  std::string s;
  // One code point for each length, one to four bytes, which makes ten bytes in all.
  for (char32_t cp : {U'A', U'\u00E9', U'\u2665', U'\U0001F600'}) AppendUtf8(s, cp);
  EXPECT_EQ(s, "A\xC3\xA9\xE2\x99\xA5\xF0\x9F\x98\x80");
}

TEST(Cp437, Utf8IsTakenFromTheLocaleVariablesText) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    bool utf8;
  };
  for (const Case& k : {Case{nullptr, nullptr, "xx_YY.UTF-8", true},  // not installed anywhere
                        {nullptr, nullptr, "de_DE.utf8", true},
                        {nullptr, nullptr, "en_US.Utf-8@euro", true},
                        {nullptr, nullptr, "en_US.ISO-8859-1", false},
                        {nullptr, nullptr, nullptr, false},
                        {"C", nullptr, "C.UTF-8", false},  // the first that is set decides
                        {"", "C.UTF-8", "C", true},        // an empty one counts as unset
                        {nullptr, "POSIX", "C.UTF-8", false}}) {
    // A null pointer must not be streamed as text, so the message shows "-" for an unset variable.
    EXPECT_EQ(NamesUtf8(k.lc_all, k.lc_ctype, k.lang), k.utf8)
        << (k.lc_all ? k.lc_all : "-") << " " << (k.lc_ctype ? k.lc_ctype : "-") << " "
        << (k.lang ? k.lang : "-");
  }
}

}  // namespace
}  // namespace tavrimex
