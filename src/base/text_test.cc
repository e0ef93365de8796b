// SPDX-License-Identifier: Apache-2.0
#include "base/text.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

// Checks the ASCII case mapping, what each trim leaves at either end, and which texts count as
// empty. The trims share two samples that mix spaces with other blanks, so a trim that takes a
// wrong character changes the result.
TEST(TextTest, CaseMappingTouchesAsciiLettersOnly) {
  EXPECT_EQ(Upper("abz AZ 09 \xF1\xE9"), "ABZ AZ 09 \xF1\xE9");
  EXPECT_EQ(Lower("ABZ az 09 \xD1\xC9"), "abz az 09 \xD1\xC9");
}

TEST(TextTest, EachTrimRemovesItsOwnBlanks) {
  const std::string text = "\t\r\n  a b \t\r\n  ";
  const std::string spaced = "  a b\t  ";
  EXPECT_EQ(Trim(spaced), "a b\t");
  // The tab in front stops Trim at once; at the end only the two spaces after the line feed go.
  EXPECT_EQ(Trim(text), "\t\r\n  a b \t\r\n");
  EXPECT_EQ(TrimTrailingSpaces(spaced), "  a b\t");
  EXPECT_EQ(TrimSpacesAndTabs(spaced), "a b");
  EXPECT_EQ(TrimSpacesAndTabs(text), "\r\n  a b \t\r\n");
  EXPECT_EQ(TrimText(text), "a b \t\r\n");
  EXPECT_EQ(TrimBlanksThenSpaces(text), "a b \t\r\n");
  for (const char* blank : {"", " ", "   "}) {
    EXPECT_EQ(Trim(blank), "");
    EXPECT_EQ(TrimTrailingSpaces(blank), "");
    EXPECT_EQ(TrimSpacesAndTabs(blank), "");
    EXPECT_EQ(TrimText(blank), "");
  }
  EXPECT_EQ(TrimText(" \t\r\n"), "");
}

TEST(TextTest, EmptyTextHoldsOnlyBlanks) {
  for (const char* empty : {"", " ", "\t\r\n "}) EXPECT_TRUE(IsEmptyText(empty)) << empty;
  // 0xA0, the no-break space of Windows-1252, is not among kBlanks.
  for (const char* full : {"0", " x ", "\xA0"}) EXPECT_FALSE(IsEmptyText(full)) << full;
}

}  // namespace
}  // namespace vexorec
