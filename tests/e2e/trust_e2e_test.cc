// SPDX-License-Identifier: Apache-2.0
// The server a run talks to must be vouched for by the trusted CAs before it
// gets a byte of the request: with VEXOREC_CA_FILE set, a server whose
// certificate another CA issued is refused and receives nothing.
#include "sim_fixture.h"
#include "soap/test_loopback.h"
#include "wsaa/test_pki.h"

namespace e2e {
namespace {

class TrustTest : public SimTest {
 protected:
  void SetUp() override { AddParty(issuer); }
};

TEST_F(TrustTest, AServerOutsideTheCaFileReceivesNothing) {
  // A TLS server for localhost whose CA is not afip-sim's, the one
  // VEXOREC_CA_FILE names, stands in for WSAA.
  const vexorec::TestServerIdentity id =
      vexorec::IssueLoopbackServerCertificate(vexorec::SharedTestPki());
  vexorec::LoopbackServer server(vexorec::LoopbackServer::Mode::kReply,
                                 vexorec::HttpReply(200, "text/xml", "<a/>"), id.certificate.get(),
                                 id.key.get());
  env["VEXOREC_WSAA_URL"] = ClientHost(server.Url("/ws/services/LoginCms"));
  Run(issuer, kLookup);
  const std::vector<std::string> boxes = Boxes(issuer);
  // Refused for its certificate, and no ticket to go on with.
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_EQ(boxes[0].rfind("MSGEXCLAMATION: ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE "
                           "AUTENTICACION DE LA AFIP\r\n",
                           0),
            0u)
      << boxes[0];
  EXPECT_NE(boxes[0].find("certificate"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("PROBLEMAS CON EL TICKET DE ACCESO"), std::string::npos) << boxes[1];
  EXPECT_EQ(Result(issuer), "");

  // What the server read after the handshake. libcurl refuses the server
  // during the handshake and Windows' WinHTTP cancels the request before its
  // first byte; Wine's WinHTTP writes the request head even so (it ignores
  // the cancel), but never the body with the signed login request.
  const std::string received = server.Request();
  if (DrivesWindowsBuild()) {
    EXPECT_TRUE(received.empty() || received.find("\r\n\r\n") + 4 == received.size()) << received;
  } else {
    EXPECT_EQ(received, "");
  }
}

}  // namespace
}  // namespace e2e
