// SPDX-License-Identifier: Apache-2.0
#include "base/dos_error.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

// Checks ErrorText inside the table, in its gaps (14 and 81) and beyond both ends (-1 and 91).
// Numbers 5 and 65 must give the same text.
TEST(ErrorTextTest, KnownAndUnknownNumbers) {
  struct Case {
    int number;
    const char* text;
  } cases[] = {{2, "FILE NOT FOUND"},
               {5, "ACCESS DENIED"},
               {32, "SHARING VIOLATION"},
               {65, "ACCESS DENIED"},
               {90, "REQUIRED SYSTEM COMPONENT NOT INSTALLED"},
               {14, "ERROR INDETERMINADO"},
               {81, "ERROR INDETERMINADO"},
               {-1, "ERROR INDETERMINADO"},
               {91, "ERROR INDETERMINADO"}};
  // Printing the number tells apart rows that expect equal texts.
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.number), c.text) << c.number;
}

}  // namespace
}  // namespace vexorec
