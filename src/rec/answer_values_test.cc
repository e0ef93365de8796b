// SPDX-License-Identifier: Apache-2.0
#include "rec/answer_values.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

// Checks the conversions that emission applies to answer texts: reading a number, padding it with
// zeros and decoding Base64. Each test compares whole results for short inputs, among them empty,
// malformed and overlong ones.
TEST(NumericValueTest, LeadingNumberOrZero) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"0", 0},     {"", 0},    {"abc", 0},         {"0,5", 0},     {"150.50", 150.5},
               {" 12x", 12}, {"-3", -3}, {"00001234", 1234}, {"1.2.3", 1.2}, {" ", 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
}

TEST(ZeroPaddedTest, PadsAndNeverCuts) {
  EXPECT_EQ(ZeroPadded("5", 4), "0005");
  EXPECT_EQ(ZeroPadded("00001234", 8), "00001234");
  EXPECT_EQ(ZeroPadded("", 8), "00000000");
  EXPECT_EQ(ZeroPadded("123456", 4), "123456");
}

// Four characters of six bits give three bytes. A shorter tail gives just its whole bytes: "TQ"
// holds 12 bits and yields "M", while "T" holds 6 and yields nothing.
TEST(DecodeBase64Test, DecodesGroupsAndTrailingPieces) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TQ", "M"},
      {"T", ""},
      {"T*W!F u", "Man"},
      {"/+/+", std::string("\xff\xef\xfe", 3)},
      {"AAAA", std::string(3, '\0')},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
}

TEST(DecodeBase64Test, SkipsCharactersOutsideTheAlphabet) {
  EXPECT_EQ(DecodeBase64("SlBH\r\nREFU QQ=="), "JPGDATA");
  // The third byte is zero, so the expected string states its length of 8; built from the bare
  // literal it would end after two bytes.
  EXPECT_EQ(DecodeBase64("/9gAJyJKUEc="), std::string("\xff\xd8\x00'\"JPG", 8));
  EXPECT_EQ(DecodeBase64(""), "");
}

}  // namespace
}  // namespace vexorec
