// SPDX-License-Identifier: Apache-2.0
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

TEST(Utf8Test, CountsCharactersOfWellFormedTextOnly) {
  struct Case {
    std::string text;
    long length;
  } cases[] = {
      {"", 0},
      {"Frigorifico SA", 14},
      {"Frigor\xC3\xAD"
       "fico \xE2\x82\xAC \xF0\x9F\x90\x84",
       15},
      {"\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", 3},  // around the surrogates, the last one
      {"caf\xE9", -1},                                   // Latin-1, not UTF-8
      {"\x80", -1},                                      // stray continuation byte
      {"\xC3", -1},                                      // cut sequence
      {"\xE2\x82", -1},
      {"\xC0\xAF", -1},          // overlong '/'
      {"\xE0\x80\xAF", -1},      // overlong '/'
      {"\xF0\x80\x80\xAF", -1},  // overlong '/'
      {"\xED\xA0\x80", -1},      // a surrogate
      {"\xF4\x90\x80\x80", -1},  // past U+10FFFF
      {"\xC3\x28", -1},          // continuation byte missing
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Length(c.text), c.length) << c.text;
}

}  // namespace
}  // namespace vexorec
