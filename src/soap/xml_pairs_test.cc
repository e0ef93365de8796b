// SPDX-License-Identifier: Apache-2.0
#include "soap/xml_pairs.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace vexorec {
namespace {

// The walk as a tree parser (pugixml, its defaults and processing
// instructions) gives it: the reference the one-pass walk must agree with.
ResponsePairs TreeWalk(const std::string& text, bool* well_formed) {
  struct Walker : pugi::xml_tree_walker {
    ResponsePairs pairs;
    static std::string Upper(std::string name) {
      for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      return name;
    }
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_element) {
        const char* text = nullptr;
        int texts = 0;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
          if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            ++texts;
            text = child.value();
          }
        }
        pairs.emplace_back(Upper(node.name()), texts == 1 ? ValueRule(text) : std::string());
      } else if (node.type() == pugi::node_pi) {
        pairs.emplace_back(Upper(node.name()), std::string());
      }
      return true;
    }
  } walker;
  pugi::xml_document doc;
  *well_formed = static_cast<bool>(doc.load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_pi, pugi::encoding_utf8));
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string::npos && text.compare(start, 5, "<?xml") == 0) {
    walker.pairs.emplace_back("XML", "");
  }
  doc.traverse(walker);
  return walker.pairs;
}

TEST(WalkXmlTest, AgreesWithTheTreeParser) {
  const char* texts[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<S:Envelope xmlns:S=\"x\"><S:Body>"
      "<ns2:r xmlns:ns2=\"y\"><return><codRemito>30</codRemito><resultado>R</resultado>"
      "<arrayErrores><codigoDescripcion><codigo>170</codigo><descripcion>Operaci\xc3\xb3n no"
      " permitida</descripcion></codigoDescripcion></arrayErrores></return></ns2:r>"
      "</S:Body></S:Envelope>",
      "<a>\r\n<b> 2019-03-01 </b>\r\n<c>2019-03-01T10:20:30.123-03:00</c><d/><e></e></a>",
      "<a>x<b/>y</a><a> <b>1</b> </a>",
      "<a>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#241;&unknown;&#;&#xZZ;&</a>",
      "<a>line\r\nbreak\rlone</a><b><![CDATA[<raw> &amp; \r\n]]></b><c><![CDATA[]]></c>",
      "<a><![CDATA[one]]>two</a><b><!-- note --></b><c>t<!-- c -->u</c>",
      "<?pi data?><a><?target x?><b>1</b></a><?XML x?>",
      "<a x='1 > 2' y = \"&quot;\"><b z=\"/>\">v</b></a>",
      "<!DOCTYPE a [<!ENTITY e \"v\">]><a>1</a>",
      "<t><token>abc</token><?xml version=\"1.0\"?><sign>def</sign></t>",
      "<r><resultado>A</resultado><codigo>1",
      "<r><resultado>R</resultado>",
      "<r><resultado>R</resu",
      "<r><resultado>R</resultado></x>",
      "<r><a b=\"1></r>",
      "<r><!-- open",
      "<r><![CDATA[open",
      "text before <a>1</a> text after",
      "<a>1</a><b>2</b>",
      "Service Unavailable",
      "",
      "   ",
      "<a>\xA5\xA0 cp437</a>",
      "</a>",
      "<a></b>",
      "<a/ >",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    bool tree_whole = false, walk_whole = false;
    const ResponsePairs expected = TreeWalk(text, &tree_whole);
    EXPECT_EQ(WalkXml(text, &walk_whole), expected);
    EXPECT_EQ(walk_whole, tree_whole);
  }
}

// With a filter only the accepted names give pairs; the others are parsed
// and cost nothing.
TEST(WalkXmlTest, FilterKeepsOnlyAcceptedNames) {
  auto keep = [](std::string_view name) { return name == "B" || name == "XML"; };
  bool whole = false;
  ResponsePairs pairs = WalkXml("<?xml version=\"1.0\"?><a><b>1</b><c/><b>2</b></a>", &whole, keep);
  EXPECT_TRUE(whole);
  EXPECT_EQ(pairs, (ResponsePairs{{"XML", ""}, {"B", "1"}, {"B", "2"}}));
}

}  // namespace
}  // namespace vexorec
