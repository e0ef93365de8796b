// SPDX-License-Identifier: Apache-2.0
#include "soap/soap_http.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "run/run_reporter.h"

namespace vexorec {
namespace {

// Checks the charset and time-out readers with tables of strings, and PostSoap against a canned
// answer, with no network. The fixture's client returns that answer whatever the request. What
// PostSoap sent is read back from env.http_requests, and what it returned is compared byte by byte
// in the run's code page.
TEST(SoapHttpTest, DeclaredCharset) {
  const struct {
    const char* content_type;
    const char* charset;
  } cases[] = {
      {"text/xml; charset=utf-8", "utf-8"},
      {"text/xml;charset=\"ISO-8859-1\"", "ISO-8859-1"},
      {"text/xml; Charset=UTF-8; action=x", "UTF-8"},
      {"text/xml", "UTF-8"},
      {"", "UTF-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeclaredCharset(c.content_type), c.charset);
}

// A value counts whole or not at all: "12s" gives 120 and not 12, and the ten digits of the last
// case fall back to 120 too.
TEST(SoapHttpTest, ExchangeTimeout) {
  const struct {
    const char* value;
    long seconds;
  } cases[] = {{"", 120}, {"5", 5}, {"0", 120}, {"-3", 120}, {"12s", 120}, {"9999999999", 120}};
  for (const auto& c : cases) {
    TestEnv env;
    env.vars["VEXOREC_TIMEOUT"] = c.value;
    EXPECT_EQ(ExchangeTimeoutSeconds(&env), c.seconds) << c.value;
  }
}

// The client lambda captures the fixture, not a copy of answer, so a test may change answer up to
// the moment it calls PostSoap.
class PostSoapTest : public ::testing::Test {
 protected:
  PostSoapTest() : run(&env) {
    env.http = [this](const HttpRequest&) { return answer; };
    answer.answered = true;
    answer.status = 200;
  }
  TestEnv env;
  ReportedRun run;
  HttpResponse answer;
};

// "Ña á" in code page 437 is A5 'a' 20 A0; in 850 the same bytes.
TEST_F(PostSoapTest, ConvertsTheRunCodePageBothWays) {
  // Split in two because a hex escape takes all the hex digits after it: joined, the 'a' would
  // become part of \x91.
  answer.body =
      "\xC3\x91"
      "a \xC3\xA1";  // UTF-8 "Ña á"
  for (CodePage page : {CodePage::k437, CodePage::k850}) {
    run.s.codepage = page;
    HttpResponse got = PostSoap(run, "https://x/", {},
                                "\xA5"
                                "a \xA0");
    EXPECT_EQ(env.http_requests.back().body,
              "\xC3\x91"
              "a \xC3\xA1");
    EXPECT_EQ(got.body,
              "\xA5"
              "a \xA0");
  }
}

TEST_F(PostSoapTest, ReadsTheDeclaredCharsetAndMarksWhatTheCodePageLacks) {
  answer.content_type = "text/xml; charset=ISO-8859-1";
  // D1 becomes A5, E1 becomes A0, and A4 becomes '?', so the answer keeps its three characters.
  answer.body = "\xD1\xE1\xA4";  // Ñ á ¤ in Latin-1; code page 437 has no ¤
  EXPECT_EQ(PostSoap(run, "https://x/", {}, "").body, "\xA5\xA0?");
}

TEST_F(PostSoapTest, PassesTrustedCasAndTimeouts) {
  env.vars["VEXOREC_CA_FILE"] = "/etc/ca.pem";
  env.vars["VEXOREC_TIMEOUT"] = "7";
  PostSoap(run, "https://127.0.0.1:1/x", {{"A", "b"}}, "body");
  const HttpRequest& sent = env.http_requests.back();
  EXPECT_EQ(sent.url, "https://127.0.0.1:1/x");
  EXPECT_EQ(sent.ca_file, "/etc/ca.pem");
  EXPECT_EQ(sent.connect_timeout_seconds, 30);
  EXPECT_EQ(sent.timeout_seconds, 7);
  EXPECT_EQ(sent.headers, (HttpHeaders{{"A", "b"}}));
}

}  // namespace
}  // namespace vexorec
