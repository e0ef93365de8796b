// SPDX-License-Identifier: Apache-2.0
#include "soap/transport.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "run/run_reporter.h"
#include "soap/test_loopback.h"

namespace vexorec {
namespace {

// Tests PostRecRequest in two ways: with a canned client, to check headers, boxes, debug output
// and line breaks exactly, and with the real HTTP client against a loopback peer. The fixture's
// Answer and Fail install the canned client and must be called before the request. Results are
// read from the return value, from the boxes the test environment collects and from the debug
// file. The loopback tests call neither helper and only point rec_url at a local port.
const char kNoConnection[] =
    "NO HAY CONEXION CON EL SERVIDOR DE NEGOCIOS DE LA AFIP\r\nCausas posibles:\r\n"
    "1. AFIP fuera de servicio\r\n2. Sin servicio de internet\r\n"
    "3. Problemas de red o conexionado\r\n4. Otras causas no determinadas\r\n\r\n"
    "CONSULTE CON SU PROFESIONAL DE SISTEMAS";
// Only the first line of the box; the transport's own description follows it, so tests compare
// this as a prefix or append the description.
const char kGeneric[] =
    "ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE NEGOCIOS DE LA AFIP\r\n";

class TransportTest : public ::testing::Test {
 protected:
  // run is given the address of env, so env has to be declared before it: members are built in
  // that order and destroyed in reverse.
  TransportTest() : run(&env) {
    run.s.version = "vexorec test";
    run.s.endpoints.rec_url = "https://rec.example/wsremcarne/RemCarneService";
  }
  void Answer(long status, const std::string& body) {
    // Captures by value, because the client runs after Answer has returned and its arguments are
    // gone.
    env.http = [=](const HttpRequest&) {
      HttpResponse r;
      r.answered = true;
      r.status = status;
      r.body = body;
      return r;
    };
  }
  // Leaves answered unset, so the response counts as a failure; unreachable then picks which of
  // the two texts is shown.
  void Fail(bool unreachable, const std::string& error) {
    env.http = [=](const HttpRequest&) {
      HttpResponse r;
      r.unreachable = unreachable;
      r.error = error;
      return r;
    };
  }
  std::string Read(const std::string& name) {
    std::string content;
    env.ReadFile(name, &content);
    return content;
  }

  TempDir dir;
  TestEnv env;
  ReportedRun run;
};

TEST_F(TransportTest, PostsToTheRecUrlWithTheThreeHeaders) {
  Answer(200, "<a/>");
  // Without an action the header carries the default "NONE"; the second call shows that a given
  // one replaces it.
  PostRecRequest(run, "<req/>");
  PostRecRequest(run, "<req/>", "http://ar.gob.afip.wsremcarne/RemCarneService/dummy");
  ASSERT_EQ(env.http_requests.size(), 2u);
  EXPECT_EQ(env.http_requests[0].url, "https://rec.example/wsremcarne/RemCarneService");
  EXPECT_EQ(env.http_requests[0].body, "<req/>");
  using H = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(env.http_requests[0].headers, (H{{"SOAPAction", "NONE"},
                                             {"Content-Type", "text/xml;charset=UTF-8"},
                                             {"Connection", "Keep-Alive"}}));
  EXPECT_EQ(env.http_requests[1].headers[0].second,
            "http://ar.gob.afip.wsremcarne/RemCarneService/dummy");
}

TEST_F(TransportTest, AFaultWithStatus500IsReturnedLineBroken) {
  // The blank before <faultstring> prevents a break there, while tags that touch get one. Status
  // 500 is no failure here, as SOAP faults come with it.
  Answer(500, "<S:Envelope><S:Body><S:Fault> <faultstring>x</faultstring></S:Fault></S:Body>");
  EXPECT_EQ(PostRecRequest(run, "<r/>"),
            "<S:Envelope>\r\n<S:Body>\r\n<S:Fault> <faultstring>x</faultstring>\r\n</S:Fault>"
            "\r\n</S:Body>");
  EXPECT_TRUE(env.boxes.empty());
}

TEST_F(TransportTest, EmptyBodyShowsItsBoxAndLeavesAnEmptyDebugLine) {
  Answer(200, "");
  run.s.debug = true;
  EXPECT_EQ(PostRecRequest(run, "<r/>"), "");
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kInform);
  EXPECT_EQ(env.boxes[0].caption, "");
  EXPECT_EQ(env.boxes[0].text, "Error;Respuesta VACIA");
  // The empty body still adds a line, which is just its CR LF.
  EXPECT_EQ(Read("rawresponse.txt"), "\r\n");
}

TEST_F(TransportTest, DebugModeCollectsRawBodiesBeforeLineBreaking) {
  Answer(200, "<a><b/></a>");
  PostRecRequest(run, "<r/>");
  // Debug is still off for the first request, so it must leave no file. The two that follow each
  // add one line, with "><" unbroken.
  EXPECT_FALSE(env.FileExists("rawresponse.txt"));
  run.s.debug = true;
  PostRecRequest(run, "<r/>");
  PostRecRequest(run, "<r/>");
  EXPECT_EQ(Read("rawresponse.txt"), "<a><b/></a>\r\n<a><b/></a>\r\n");
}

TEST_F(TransportTest, FailuresShowTheirMessageAndReturnError) {
  const struct {
    bool unreachable;
    std::string expected;
  } cases[] = {
      {true, kNoConnection},
      {false, std::string(kGeneric) + "SSL certificate problem: unable to get local issuer"},
  };
  for (const auto& c : cases) {
    env.boxes.clear();
    // Both cases carry the same error text, which shows that the no-connection box leaves it out
    // and the generic one appends it.
    Fail(c.unreachable, "SSL certificate problem: unable to get local issuer");
    EXPECT_EQ(PostRecRequest(run, "<r/>"), std::nullopt);
    ASSERT_EQ(env.boxes.size(), 1u);
    EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
    EXPECT_EQ(env.boxes[0].caption, "vexorec test");
    EXPECT_EQ(env.boxes[0].text, c.expected);
  }
}

// The real HTTP client against loopback peers.
TEST_F(TransportTest, RealClientSendsHeadersAndUtf8AndReadsAFault) {
  std::string fault =
      "<S:Envelope><faultstring>Se produjo un error \xC3\x91</faultstring></S:Envelope>";
  LoopbackServer server(LoopbackServer::Mode::kReply,
                        HttpReply(500, "text/xml;charset=utf-8", fault));
  run.s.endpoints.rec_url = server.Url("/wsremcarne/RemCarneService");
  // The byte A5 is the code page's Ñ. It must leave as C3 91, and the C3 91 in the fault must come
  // back as A5.
  EXPECT_EQ(PostRecRequest(run, "<r>\xA5</r>", "urn:op"),
            "<S:Envelope>\r\n<faultstring>Se produjo un error \xA5</faultstring>\r\n</S:Envelope>");
  // Waits for the server thread to end, so the request is complete when it is checked.
  const std::string& request = server.Request();
  EXPECT_EQ(request.rfind("POST /wsremcarne/RemCarneService HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nSOAPAction: urn:op\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nContent-Type: text/xml;charset=UTF-8\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nConnection: Keep-Alive\r\n"), std::string::npos);
  // Starts with the blank line that ends the head, so the comparison also proves that nothing else
  // stands before or after the body.
  const std::string utf8_body = "\r\n\r\n<r>\xC3\x91</r>";
  EXPECT_EQ(request.substr(request.size() - utf8_body.size()), utf8_body);
}

// The first port refuses the connection, so nothing was sent; the second accepts and then closes.
// Only the first may show the no-connection text.
TEST_F(TransportTest, RealClientTellsARefusedConnectionFromOtherFailures) {
  run.s.endpoints.rec_url = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/x";
  EXPECT_EQ(PostRecRequest(run, "<r/>"), std::nullopt);
  {
    // The block ends the server, and joins its thread, before the boxes are checked.
    LoopbackServer server(LoopbackServer::Mode::kHangUp);
    run.s.endpoints.rec_url = server.Url("/x");
    EXPECT_EQ(PostRecRequest(run, "<r/>"), std::nullopt);
  }
  ASSERT_EQ(env.boxes.size(), 2u);
  EXPECT_EQ(env.boxes[0].text, kNoConnection);
  EXPECT_EQ(env.boxes[1].text.rfind(kGeneric, 0), 0u);
  // sizeof counts the closing NUL too, so the box must hold at least two characters beyond the
  // generic line: some description has to be there.
  EXPECT_GT(env.boxes[1].text.size(), sizeof kGeneric);
}

TEST_F(TransportTest, RealClientGivesUpOnASilentServer) {
  LoopbackServer server(LoopbackServer::Mode::kSilent);
  run.s.endpoints.rec_url = server.Url("/x");
  // Shortens the exchange from the default 120 seconds to 1. The server reads the request and then
  // holds the connection, so only this limit ends the call.
  env.vars["VEXOREC_TIMEOUT"] = "1";
  EXPECT_EQ(PostRecRequest(run, "<r/>"), std::nullopt);
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].text.rfind(kGeneric, 0), 0u);
  // The first letter is left out so that "Timed out" and "timed out" both match.
  EXPECT_NE(env.boxes[0].text.find("imed out"), std::string::npos) << env.boxes[0].text;
}

}  // namespace
}  // namespace vexorec
