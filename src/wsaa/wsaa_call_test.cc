// SPDX-License-Identifier: Apache-2.0
#include "wsaa/wsaa_call.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/test_env.h"
#include "run/run_reporter.h"
#include "soap/test_loopback.h"
#include "wsaa/test_pki.h"

namespace vexorec {
namespace {

// Checks the login call at two levels. Most tests put a handler in env.http and look at the
// request sent, the text returned and the boxes shown; the last two install none, so that the real
// client talks to loopback servers and meets refused, dropped and untrusted connections. In both
// cases a failure must give nullopt together with a box, while an HTTP error status with a body
// still counts as an answer.
const char kNoConnection[] =
    "NO HAY CONEXION CON EL SERVIDOR DE AUTENTICACION DE LA AFIP\r\nCausas posibles:\r\n"
    "1. AFIP fuera de servicio\r\n2. Sin servicio de internet\r\n"
    "3. Problemas de red o conexionado\r\n4. Otras causas no determinadas\r\n\r\n"
    "CONSULTE CON SU PROFESIONAL DE SISTEMAS";
const char kGeneric[] =
    "ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE AUTENTICACION DE LA AFIP\r\n";

class WsaaCallTest : public ::testing::Test {
 protected:
  WsaaCallTest() : run(&env) {
    run.s.version = "vexorec test";
    run.s.endpoints.wsaa_url = "https://wsaa.example/ws/services/LoginCms";
  }
  void Answer(long status, const std::string& body) {
    // The lambda copies status and body, because it runs later, when Answer has already returned.
    env.http = [=](const HttpRequest&) {
      HttpResponse r;
      r.answered = true;
      r.status = status;
      r.body = body;
      r.content_type = "text/xml;charset=utf-8";
      return r;
    };
  }
  TestEnv env;
  ReportedRun run;
};

TEST_F(WsaaCallTest, EnvelopeBytes) {
  // The sample holds the characters + / = to show that base64 text goes into the envelope as it
  // is, without escaping.
  EXPECT_EQ(LoginCmsEnvelope("TUlJ+/="),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
            "<soap:Body>\r\n"
            "    <loginCms xmlns=\"http://wsaa.view.sua.dvadac.desein.afip.gov\">\r\n"
            "    <in0>TUlJ+/=</in0>\r\n"
            "    </loginCms>\r\n"
            "</soap:Body>\r\n"
            "</soap:Envelope>\r\n");
}

TEST_F(WsaaCallTest, PostsTheEnvelopeWithTwoHeaders) {
  Answer(200, "<a/>");
  CallWsaa(run, "QUJD");
  ASSERT_EQ(env.http_requests.size(), 1u);
  EXPECT_EQ(env.http_requests[0].url, "https://wsaa.example/ws/services/LoginCms");
  EXPECT_EQ(env.http_requests[0].body, LoginCmsEnvelope("QUJD"));
  using H = std::vector<std::pair<std::string, std::string>>;
  // The whole list is compared, so an additional header or another order would fail as well.
  EXPECT_EQ(env.http_requests[0].headers,
            (H{{"SOAPAction", "None"}, {"Content-Type", "text/xml;charset=UTF-8"}}));
}

TEST_F(WsaaCallTest, TheEscapedTicketComesBackAsMarkupOneTagPerLine) {
  std::string recorded;
  ASSERT_TRUE(env.ReadFile(VEXOREC_AFIP_DIR "/recorded/loginCms-ticket.xml", &recorded));
  Answer(200, recorded);
  std::string answer = CallWsaa(run, "QUJD").value_or("");
  EXPECT_EQ(answer.find("&lt;"), std::string::npos);
  // A CR LF appears only where two tags touch. The ticket's own bare line feed after its XML
  // declaration is kept, which is why both kinds of line end occur here.
  EXPECT_NE(answer.find("<loginCmsReturn>\r\n<?xml version=\"1.0\" encoding=\"UTF-8\" "
                        "standalone=\"yes\"?>\n<loginTicketResponse version=\"1.0\">"),
            std::string::npos);
  EXPECT_NE(answer.find("<expirationTime>2021-08-02T07:33:03.653-03:00</expirationTime>"),
            std::string::npos);
  EXPECT_NE(answer.find("</loginCmsReturn>\r\n</loginCmsResponse>\r\n</soapenv:Body>"),
            std::string::npos);
  EXPECT_TRUE(env.boxes.empty());
}

TEST_F(WsaaCallTest, AFaultWithStatus500IsAnAnswer) {
  // SOAP faults arrive with status 500, and their text is what tells the user why the login was
  // refused, so the body must not be lost.
  Answer(500,
         "<soapenv:Fault><faultstring>El CEE ya posee un TA valido</faultstring></soapenv:Fault>");
  EXPECT_EQ(CallWsaa(run, "QUJD").value_or(""),
            "<soapenv:Fault>\r\n<faultstring>El CEE ya posee un TA valido</faultstring>\r\n"
            "</soapenv:Fault>");
}

TEST_F(WsaaCallTest, EmptyAnswerIsAnError) {
  Answer(200, "");
  // Even with status 200 an empty body gives nullopt, not an empty string that could be stored as
  // a ticket.
  EXPECT_EQ(CallWsaa(run, "QUJD"), std::nullopt);
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kInform);
  EXPECT_EQ(env.boxes[0].caption, "");
  EXPECT_EQ(env.boxes[0].text, "ERROR\r\nrespuesta VACIA");
}

TEST_F(WsaaCallTest, RealClientTellsARefusedConnectionFromOtherFailures) {
  // Nobody listens on this port, so the connection is refused. The server below accepts it and
  // then hangs up, which must lead to the other message.
  run.s.endpoints.wsaa_url = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/ws";
  EXPECT_EQ(CallWsaa(run, "QUJD"), std::nullopt);
  {
    LoopbackServer server(LoopbackServer::Mode::kHangUp);
    run.s.endpoints.wsaa_url = server.Url("/ws");
    EXPECT_EQ(CallWsaa(run, "QUJD"), std::nullopt);
  }
  ASSERT_EQ(env.boxes.size(), 2u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
  EXPECT_EQ(env.boxes[0].caption, "vexorec test");
  EXPECT_EQ(env.boxes[0].text, kNoConnection);
  EXPECT_EQ(env.boxes[1].text.rfind(kGeneric, 0), 0u);
  // sizeof also counts the terminating null, so this asks for at least two characters of detail
  // after the generic line.
  EXPECT_GT(env.boxes[1].text.size(), sizeof kGeneric);
}

// TLS against a loopback server whose certificate a throwaway CA issued:
// refused with the system's CAs before it receives a byte, accepted once
// VEXOREC_CA_FILE names the CA.
TEST_F(WsaaCallTest, RealClientVerifiesTheServerAgainstTheTrustedCas) {
  TempDir dir;
  run.s.files.error = dir.File("vexoerro.txt");
  const TestPki& pki = SharedTestPki();
  TestServerIdentity server_id = IssueLoopbackServerCertificate(pki);
  // The relative name has to end up in dir, since VEXOREC_CA_FILE is later given that folder's
  // ca.pem.
  env.WriteFile("ca.pem", pki.ca_pem, 0644);
  {
    LoopbackServer server(LoopbackServer::Mode::kReply, HttpReply(200, "text/xml", "<a/>"),
                          server_id.certificate.get(), server_id.key.get());
    run.s.endpoints.wsaa_url = server.Url("/ws/services/LoginCms");
    EXPECT_EQ(CallWsaa(run, "QUJD"), std::nullopt);
    // An empty request shows that the client gave up during the handshake, before the envelope
    // with the signed login was sent.
    EXPECT_EQ(server.Request(), "");
  }
  // Refused in plain words: the generic first line, that no secure
  // connection was agreed with WSAA, OpenSSL's text, the likely cause; the
  // same in one error line.
  ASSERT_EQ(env.boxes.size(), 1u);
  const std::string& box = env.boxes[0].text;
  EXPECT_EQ(
      box.rfind(std::string(kGeneric) + "NO SE PUDO ACORDAR UNA CONEXION SEGURA (TLS) CON WSAA\r\n",
                0),
      0u)
      << box;
  EXPECT_NE(box.find("unable to get local issuer certificate"), std::string::npos) << box;
  EXPECT_NE(box.find("\r\n\r\nCausa probable: el certificado que presento el servidor no es de "
                     "una autoridad de confianza"),
            std::string::npos)
      << box;
  std::string errors;
  ASSERT_TRUE(env.ReadFile(run.s.files.error, &errors));
  EXPECT_EQ(errors.rfind("ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE AUTENTICACION DE "
                         "LA AFIP: NO SE PUDO ACORDAR UNA CONEXION SEGURA (TLS) CON WSAA: "
                         "CERTIFICADO DEL SERVIDOR NO CONFIABLE: ",
                         0),
            0u)
      << errors;
  // The box spreads over several lines, but the error file must get a single one.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);

  // The same run is used again: the variable takes effect on the next call, without building a new
  // client by hand.
  env.vars["VEXOREC_CA_FILE"] = dir.File("ca.pem");
  LoopbackServer server(LoopbackServer::Mode::kReply, HttpReply(200, "text/xml", "<a><b/></a>"),
                        server_id.certificate.get(), server_id.key.get());
  run.s.endpoints.wsaa_url = server.Url("/ws/services/LoginCms");
  EXPECT_EQ(CallWsaa(run, "QUJD").value_or(""), "<a>\r\n<b/>\r\n</a>");
  // Now the envelope does reach the server, the counterpart of the empty request above.
  EXPECT_NE(server.Request().find("<in0>QUJD</in0>"), std::string::npos);
}

}  // namespace
}  // namespace vexorec
