#include "soap/soap_text.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

TEST(SoapTextTest, BreakTagsOnlyWhereTagsTouch) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<a><b>x</b></a>", "<a>\r\n<b>x</b>\r\n</a>"},
      {"<a> <b/></a>", "<a> <b/>\r\n</a>"},
      {"<a>\r\n<b/>", "<a>\r\n<b/>"},
      {"><><", ">\r\n<>\r\n<"},
      {">", ">"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BreakTags(c.in), c.out) << c.in;
}

TEST(SoapTextTest, DecodesEntitiesInOrderOneLevelOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&lt;a x=&quot;1&quot;&gt;", "<a x=\"1\">"},
      {"&amp;lt;", "&lt;"},
      {"&apos;", "'"},
      {"&amp;amp;", "&amp;"},
      {"&#60;&#x3C;", "&#60;&#x3C;"},
      {"A &amp; B", "A & B"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEntities(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vexorec
