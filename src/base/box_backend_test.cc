// SPDX-License-Identifier: Apache-2.0
#include "base/box_backend.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

// A text from an answer may hold terminal escape sequences; the box shows
// each control character as '?' and keeps the line breaks and the accented
// letters.
TEST(RenderBoxTest, ControlCharactersAreShownAsQuestionMarks) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"\x1b[2J\x1b]0;owned\x07"
       "fin",
       "?[2J?]0;owned?fin"},
      {"a\rb\tc\x7f"
       "d\x01",
       "a?b?c?d?"},
      {"uno\r\ndos\nTAMA\xD1O", "uno\ndos\nTAMA\xC3\x91O"},
      {"csi \x9b"
       "31m",
       "csi \xE2\x80\xBA"
       "31m"},  // 0x9B is a printable sign in Windows-1252
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string box = RenderBox(BoxKind::kInform, "", c.text);
    std::string body;
    for (size_t at = 0; (at = box.find("| ", at)) != std::string::npos; at += 2) {
      size_t end = box.find(" |\n", at);
      std::string line = box.substr(at + 2, end - at - 2);
      line.erase(line.find_last_not_of(' ') + 1);
      body += (body.empty() ? "" : "\n") + line;
      at = end;
    }
    EXPECT_EQ(body, c.shown);
  }
  EXPECT_EQ(RenderBox(BoxKind::kInform, "\x1b", "x").find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace vexorec
