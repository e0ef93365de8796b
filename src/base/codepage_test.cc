// SPDX-License-Identifier: Apache-2.0
#include "base/codepage.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <locale.h>
#include <wctype.h>
#endif

#include "base/utf8.h"

namespace vexorec {
namespace {

TEST(CodePageTest, RoundTripThroughTheRunsCodePage) {
  EXPECT_EQ(FromUtf8("Operaci\xC3\xB3n", "CP437"), "Operaci\xA2n");
  EXPECT_EQ(ToUtf8("Operaci\xA2n", "CP437"), "Operaci\xC3\xB3n");
  EXPECT_EQ(FromUtf8("\xE2\x82\xAC 1", "CP437"), "? 1");  // not in the code page
}

// An answer that declares UTF-8 but holds ISO-8859-1 bytes: each stray byte
// becomes one '?' and the bytes after it, markup included, stay.
TEST(CodePageTest, StrayBytesDoNotSwallowWhatFollows) {
  EXPECT_EQ(FromUtf8("encontr\xF3 informaci\xF3n</d>", "CP437"), "encontr? informaci?n</d>");
  EXPECT_EQ(FromUtf8("a\xE9<b>\xC3", "CP437"), "a?<b>?");
  EXPECT_EQ(FromUtf8("\xF0\x9F\x98", "CP437"), "???");
}

TEST(CodePageTest, UpperCaseFollowsTheCodePage) {
  const struct {
    const char* charset;
    const char* text;
    const char* upper;
  } cases[] = {
      {"CP850", "pi\xA4on \xA3ltimo ab-1", "PI\xA5ON \xE9LTIMO AB-1"},  // n tilde, u acute
      {"CP850", "\xA0\x82\xA1\xA2\x81\x87", "\xB5\x90\xD6\xE0\x9A\x80"},
      {"CP850", "\xE1\x98\xA5", "\xE1\x98\xA5"},              // sharp s, y diaeresis; upper stays
      {"CP437", "pi\xA4on \xA3ltimo", "PI\xA5ON \xA3LTIMO"},  // 437 has no upper u acute
      {"CP437", "\x82\x87\xA0", "\x90\x80\xA0"},
      {"WINDOWS-1252", "pi\xF1on", "PI\xF1ON"},  // other charsets: ASCII only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperInCodePage(c.text, c.charset), c.upper) << c.charset << " " << c.text;
  }
}

#ifndef _WIN32  // newlocale and towupper_l are glibc's.
// Decodes one UTF-8 character of at most three bytes.
wchar_t DecodeUtf8(const std::string& s) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(s.data());
  if (s.size() == 1) return b[0];
  if (s.size() == 2) return ((b[0] & 0x1F) << 6) | (b[1] & 0x3F);
  return ((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
}

// Every byte of the upper half against Unicode case mapping: a byte turns
// into the code page's own form of its upper-case letter, and stays when the
// code page has none.
TEST(CodePageTest, UpperCaseAgreesWithUnicodeForEveryByte) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale";
  for (const char* charset : {"CP437", "CP850"}) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const std::string one(1, static_cast<char>(byte));
      const wchar_t lower = DecodeUtf8(ToUtf8(one, charset));
      const wchar_t upper = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(lower), utf8));
      std::string upper_utf8;
      AppendUtf8(upper, &upper_utf8);
      std::string expected = FromUtf8(upper_utf8, charset);
      if (expected.size() != 1 || expected == "?") expected = one;
      EXPECT_EQ(UpperInCodePage(one, charset), expected) << charset << " byte " << byte;
    }
  }
  freelocale(utf8);
}
#endif

}  // namespace
}  // namespace vexorec
