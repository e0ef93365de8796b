#include "base/codepage.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vexorec
