// SPDX-License-Identifier: Apache-2.0
#include "faults.h"

#include <gtest/gtest.h>

namespace afipsim {
namespace {

TEST(FaultsTest, EveryKindHasItsName) {
  for (const char* name : {"close", "delay", "http500", "empty", "soapfault", "truncate", "errors",
                           "huge", "latin1", "lost", "hangup", "late", "observed"}) {
    EXPECT_TRUE(ParseFaultKind(name).has_value()) << name;
  }
  EXPECT_FALSE(ParseFaultKind("HUGE").has_value());
}

// The observed answer keeps everything around the result and adds the
// event and the observation after it, in the schema's order.
TEST(FaultsTest, ObservedAnswerFollowsTheResultWithEventAndObservation) {
  const std::string observed =
      ObservedAnswer("<r><codRemito>1</codRemito><resultado>A</resultado></r>");
  EXPECT_EQ(
      observed.rfind("<r><codRemito>1</codRemito><resultado>O</resultado><evento><codigo>1<", 0),
      0u);
  EXPECT_NE(observed.find("</evento><arrayObservaciones><codigoDescripcion><codigo>3021<"),
            std::string::npos);
  EXPECT_EQ(observed.substr(observed.size() - 25), "</arrayObservaciones></r>");
  EXPECT_EQ(ObservedAnswer("<r>no result</r>"), "<r>no result</r>");
}

TEST(FaultsTest, PaddingKeepsTheAnswerAfterItsDeclaration) {
  const std::string decl = "<?xml version='1.0' encoding='UTF-8'?>";
  const std::string body = decl + "<a>1</a>";
  std::string padded = PadAnswer(body, 1000);
  EXPECT_EQ(padded.size(), 1000u);
  EXPECT_EQ(padded.substr(0, decl.size() + 4), decl + "<!--");
  EXPECT_EQ(padded.substr(padded.size() - 11), "--><a>1</a>");
  // Without a declaration the comment leads; an answer already long enough
  // only gets the empty comment.
  EXPECT_EQ(PadAnswer("<a/>", 12), "<!--x--><a/>");
  EXPECT_EQ(PadAnswer("<a/>", 2), "<!----><a/>");
}

TEST(FaultsTest, Latin1HoldsWhatItCanAndMarksTheRest) {
  EXPECT_EQ(Utf8ToLatin1("Operaci\xC3\xB3n \xE2\x82\xAC ok"), "Operaci\xF3n ? ok");
  EXPECT_EQ(Utf8ToLatin1("cut \xC3"), "cut ?");
}

}  // namespace
}  // namespace afipsim
