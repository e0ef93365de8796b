// SPDX-License-Identifier: Apache-2.0
#include "input/input_record.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

// Pins down the text rules for input records with small tables of cases: which texts count as
// empty, how a driver's number text becomes a whole number, and how a field listing is laid out.
// Each table prints the failing input.
TEST(InputRecordTest, EmptinessRule) {
  for (const char* empty : {"", " ", "\t", " \r\n\t "}) EXPECT_TRUE(IsEmptyText(empty)) << empty;
  for (const char* full : {"0", " 0 ", "x", "."}) EXPECT_FALSE(IsEmptyText(full)) << full;
}

TEST(InputRecordTest, WholeNumberTextRoundsAndKeepsWideNumbers) {
  // The 20-digit case is wider than a double can hold exactly, so it passes only through the
  // digit-by-digit path; "1e3" and "1.5E+2" exercise the strtod path.
  struct Case {
    const char* driver_text;
    const char* expected;
  } cases[] = {
      {"1234.5", "1235"},
      {"1234.49", "1234"},
      {"0", "0"},
      {"0.00", "0"},
      {"20111111112", "20111111112"},
      {"123456789012", "123456789012"},  // Wider than an 11-character field.
      {"999.5", "1000"},
      {"-2.5", "-3"},
      {"-0.4", "0"},
      {".5", "1"},
      {"00012", "12"},
      {"12345678901234567890.5", "12345678901234567891"},
      {"1e3", "1000"},
      {"1.5E+2", "150"},
      {" 42 ", "42"},
      {"abc", "abc"},  // Not a number: kept as the database holds it.
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WholeNumberText(c.driver_text), c.expected) << c.driver_text;
}

TEST(InputRecordTest, FieldListingNumbersEveryField) {
  EXPECT_EQ(FieldListing("DEBEN SER 04 CAMPOS\r\n", {"A", "", " b "}),
            "DEBEN SER 04 CAMPOS\r\n01 -> A\r\n02 -> \r\n03 ->  b \r\n");
  // A record without fields yields the first line alone.
  EXPECT_EQ(FieldListing("X\r\n", {}), "X\r\n");
}

}  // namespace
}  // namespace vexorec
