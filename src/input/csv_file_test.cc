// SPDX-License-Identifier: Apache-2.0
#include "input/csv_file.h"

#include <gtest/gtest.h>

#include "base/test_env.h"

namespace vexorec {
namespace {

using Records = std::vector<InputRecord>;

// The line ends are counted first without regard to quotes, then that many lines are taken with
// regard to them. In "\"a\r\nb\",c\r\nd\r\n" the count is 3, but the quoted pair joins two lines
// into one, so the third record finds no bytes left and becomes a single empty field.
TEST(CsvFileTest, ParseDelimitedKeepsEveryQuirk) {
  struct Case {
    const char* name;
    std::string bytes;
    Records expected;
  } cases[] = {
      {"CR LF ends records", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"LF CR ends records", "a\n\rb\n\r", {{"a"}, {"b"}}},
      {"a lone CR stays inside, a lone LF ends a record", "a\rb\nc\r\n", {{"a\rb"}, {"c"}}},
      {"text after the last pair is not read", "a\r\nb", {{"a"}}},
      {"no pair at all", "a,b", {}},
      {"LF only", "a,b\nc\n", {{"a", "b"}, {"c"}}},
      {"LF and CR LF mixed", "a\r\nb\nc\r\n", {{"a"}, {"b"}, {"c"}}},
      {"LF line ends, text after the last one is not read", "a\nb", {{"a"}}},
      {"two LF give an empty record", "a\n\n", {{"a"}, {""}}},
      {"empty file", "", {}},
      {"trailing empty line", "a\r\n\r\n", {{"a"}, {""}}},
      {"empty line is one empty field", "\r\n", {{""}}},
      {"two commas give an empty field", "a,,b\r\n", {{"a", "", "b"}}},
      {"blanks are kept", " a , b \r\n", {{" a ", " b "}}},
      {"quotes removed before the split", "\"1,5\",x\r\n", {{"1", "5", "x"}}},
      {"quoted line end belongs to the record; count ignores quotes",
       "\"a\r\nb\",c\r\nd\r\n",
       {{"a\r\nb", "c"}, {"d"}, {""}}},
      {"a pair is counted once, the search goes on behind it", "a\r\n\rb\r\n", {{"a"}, {"\rb"}}},
      {"unbalanced quote takes the rest of the file",
       "a,\"b\r\nc\r\n",
       {{"a", "b\r\nc\r\n"}, {""}}},
  };
  // EXPECT lets the later cases run after a failure, and the name tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(ParseDelimited(c.bytes), c.expected) << c.name;
}

TEST(CsvFileTest, LongLinesAreReadWhole) {
  // The longest line the format describes, one byte more, and one far beyond it.
  for (size_t length : {4096u, 4097u, 10000u}) {
    std::string line(length, 'a');
    // The comma replaces a byte, so the length stays: 4096 gives fields of 2048 and 2047 bytes,
    // and the comma makes up the sum checked below.
    line[length / 2] = ',';
    Records records = ParseDelimited(line + "\r\nx,y\r\n");
    ASSERT_EQ(records.size(), 2u) << length;
    EXPECT_EQ(records[0][0].size() + records[0][1].size() + 1, length);
    // The next record starts right behind the long line, with no leftover piece between them.
    EXPECT_EQ(records[1], (InputRecord{"x", "y"}));
  }
}

TEST(CsvFileTest, ReadDelimitedFileReadsThroughTheEnv) {
  TempDir dir;
  TestEnv env;
  env.WriteFile("f.csv", "1,2\r\n", 0644);
  EXPECT_EQ(ReadDelimitedFile(&env, "f.csv"), (Records{{"1", "2"}}));
  // An unreadable file gives the same empty list as one without a line end.
  EXPECT_TRUE(ReadDelimitedFile(&env, "missing.csv").empty());
}

}  // namespace
}  // namespace vexorec
