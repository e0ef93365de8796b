// SPDX-License-Identifier: Apache-2.0
#include "cert/cuit.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

TEST(IsValidCuitTest, ChecksLengthDigitsAndCheckDigit) {
  struct Case {
    const char* cuit;
    bool valid;
  } cases[] = {
      {"20123456786", true},  {"30712345671", true},
      {"30500000003", true},  {"20111111112", true},
      {"20123456787", false},  // wrong check digit
      {"2012345678", false},   // ten digits
      {"2012345678a", false}, {"201234567860", false},
      {"20010000000", false},  // the remainder asks for a check digit of 10
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidCuit(c.cuit), c.valid) << c.cuit;
}

}  // namespace
}  // namespace vexorec
