// SPDX-License-Identifier: Apache-2.0
#include "soap/soap_text.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

// Runs the three text rewrites over tables of input and expected output, printing the input when a
// case fails. The tables lean on the edges: empty text, unfinished references, sections left open
// and text that must come out unchanged.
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

// "&amp;amp;" loses one level because a pass does not rescan what it wrote. The numeric references
// stay, as only named entities are decoded here.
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

// The three '?' come from a surrogate, from 1114112 (0x110000, one past the last code point) and
// from a number of twenty digits. "&#241 " has no semicolon, so it is no reference and stays.
TEST(SoapTextTest, DecodesCharacterReferencesAboveAsciiInPlace) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<d>Ri&#241;&#xF3;n</d>", "<d>Ri\xC3\xB1\xC3\xB3n</d>"},
      {"&#8364;&#x1F600;&#X00e9;", "\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9"},
      {"&#60;&#38;&#x22;&#65;&#13;", "&#60;&#38;&#x22;&#65;&#13;"},  // ASCII stays
      {"&#xD800;&#1114112;&#99999999999999999999;", "???"},
      {"&#;&#x;&#241 &amp;&#zz;", "&#;&#x;&#241 &amp;&#zz;"},
      {"<![CDATA[&#241;]]>&#241;<!-- &#241; -->", "<![CDATA[&#241;]]>\xC3\xB1<!-- &#241; -->"},
      {"<![CDATA[&#241;", "<![CDATA[&#241;"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The function edits its argument, so the table's literal is copied first.
    std::string text = c.in;
    DecodeCharacterReferences(&text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
}  // namespace vexorec
