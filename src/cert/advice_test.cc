// SPDX-License-Identifier: Apache-2.0
#include "cert/advice.h"

#include <gtest/gtest.h>

#include <string>

namespace vexorec {
namespace {

// Each fault code WSAA sends for a certificate, with the diagnosis it gets.
TEST(DiagnosisOfFaultTest, NamesEachWsaaFault) {
  // The last three cases cover the edges: a code without a prefix, a prefixed code that has no
  // row, and an empty code.
  struct Case {
    const char* faultcode;
    const char* id;
  } cases[] = {
      {"ns1:cms.cert.expired", "expired"},
      {"ns1:cms.cert.invalid", "not-yet-valid"},
      {"ns1:cms.cert.untrusted", "untrusted-issuer"},
      {"ns1:coe.notAuthorized", "not-authorized"},
      {"ns1:xml.generationTime.invalid", "clock-skew"},
      {"ns1:xml.expirationTime.expired", "clock-skew"},
      {"ns1:coe.alreadyAuthenticated", "ticket-already-issued"},
      {"ns1:xml.destination.invalid", "wrong-mode"},
      {"ns1:cms.sign.invalid", "signature-invalid"},
      {"ns1:wsn.unavailable", "wsaa-unavailable"},
      {"coe.notAuthorized", "not-authorized"},  // without a namespace prefix
      {"ns1:xml.bad", "other"},
      {"", "other"},
  };
  // The code is streamed because the loop goes on after a failure and the message must tell which
  // case it was.
  for (const Case& c : cases) EXPECT_EQ(DiagnosisOfFault(c.faultcode), c.id) << c.faultcode;
}

TEST(AdviceForTest, EveryDiagnosisSpeaksBothLanguages) {
  // Written out by hand, since the table is local to advice.cc; a new row there is tested only
  // once its id is added here.
  for (const char* id :
       {"expired",      "not-yet-valid",         "untrusted-issuer", "not-authorized",
        "clock-skew",   "ticket-already-issued", "key-mismatch",     "wrong-password",
        "unreachable",  "tls-negotiation",       "tls-untrusted",    "tls-wrong-name",
        "tls-dates",    "signature-invalid",     "wrong-mode",       "no-cuit",
        "other-issuer", "bad-request",           "wsaa-unavailable", "stopped",
        "other"}) {
    const Advice& a = AdviceFor(id);
    // Catches a missing row, which would otherwise pass below with the filled texts of "other".
    EXPECT_EQ(std::string(a.id), id);
    for (const char* text :
         {a.problem_es, a.problem_en, a.meaning_es, a.meaning_en, a.fix_es, a.fix_en}) {
      EXPECT_NE(std::string(text), "") << id;
    }
  }
  // An unknown id must reach the last row.
  EXPECT_EQ(std::string(AdviceFor("no-such-id").id), "other");
}

}  // namespace
}  // namespace vexorec
