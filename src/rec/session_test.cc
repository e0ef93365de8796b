// SPDX-License-Identifier: Apache-2.0
#include "rec/session.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "base/tls_session_file.h"
#include "core/own_files.h"
#include "core/run_files.h"
#include "run/run_reporter.h"
#include "wsaa/test_pki.h"
#include "wsaa/test_ticket.h"
#include "wsaa/ticket_store.h"

namespace vexorec {
namespace {

// Runs OpenSession against a temporary folder and a simulated environment. A test first puts the
// ticket, the certificate or the HTTP answer in place, then calls Connect, and last looks at `op`,
// the boxes, the recorded requests and the files left behind.
class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : run(&env) {
    Settings& s = run.s;
    s.version = "vexorec test";
    s.paths.input_folder = dir.path() + "/";
    // The closing slash is needed because file names are appended directly, as for the error file
    // below.
    s.paths.output_folder = dir.path() + "/";
    s.files.error = s.paths.output_folder + "vexoerro.txt";
    // Just the path is set here. No certificate is written, so a test that needs one writes it,
    // and a test that wants the failure leaves it out.
    s.params.certificate = dir.File("user.pfx");
    s.params.certificate_password = "secreto";
  }
  // Fills in what OpenSession expects the run to have fixed already: mode, issuer and endpoints.
  // `op` is not reset, so a test that connects repeatedly and checks the token must clear it.
  bool Connect(const std::string& server_type) {
    run.s.params.server_type = server_type;
    run.s.issuer_cuit = kCuit;
    run.s.endpoints = EndpointsFor(&env, server_type);
    return OpenSession(run, op);
  }

  static constexpr const char* kCuit = "20123456789";
  // Expiry of the stored tickets. It has to lie after the test clock, or the tickets would not be
  // reused and a login would be tried.
  const DateTime later_hour{2022, 5, 11, 14, 0, 0, 0};
  // `env` must stay declared before `run`, which is built with a pointer to it; members are
  // constructed in this order and destroyed in reverse.
  TempDir dir;
  TestEnv env;
  ReportedRun run;
  OperationState op;
};

// The lower-case "p" shows that the mode is compared exactly: it is not production and gets the
// test ticket and the test session file.
TEST_F(SessionTest, TicketAndSessionFilePerMode) {
  const struct {
    const char* server_type;
    const char* ticket;
    bool production;
  } cases[] = {
      {"P", "vexorec_20123456789_prod.tkt", true},
      {"H", "vexorec_20123456789_test.tkt", false},
      {"p", "vexorec_20123456789_test.tkt", false},
  };
  // The sessions live in the private folder, one file per certificate and
  // mode; one an earlier version left beside the ticket goes unread.
  ASSERT_TRUE(env.WriteFile(run.s.params.certificate, "the certificate's bytes", 0600));
  for (const auto& c : cases) {
    const std::string legacy = TlsSessionFileName(dir.path() + "/", kCuit, c.server_type);
    ASSERT_TRUE(env.WriteFile(legacy, "sessions of an earlier version", 0600));
    // With an unexpired ticket in place before Connect, the session opens without a login, which
    // the empty request list at the end confirms.
    std::string file =
        WriteTestTicket(&env, run.s.paths.output_folder, kCuit, c.server_type, later_hour);
    EXPECT_EQ(file, dir.File(c.ticket));
    // Clears the previous case's token and sign, which would otherwise satisfy the checks below
    // even if nothing were read.
    op = OperationState{};
    ASSERT_TRUE(Connect(c.server_type)) << testing::PrintToString(env.BoxTexts());
    EXPECT_EQ(op.token, TestToken(kCuit));
    EXPECT_EQ(op.sign, kTestSign);
    EXPECT_EQ(env.tls_session_file,
              TlsSessionFilePath(env.PrivateFolder(), "the certificate's bytes", c.production));
    EXPECT_FALSE(env.FileExists(legacy));
    EXPECT_EQ(env.tls_certificate_bytes, "the certificate's bytes");
    // "H" and "p" share one ticket name, so the file is removed to make each case depend on the
    // ticket it wrote.
    env.DeleteFile(file);
  }
  EXPECT_TRUE(env.http_requests.empty());
  EXPECT_TRUE(env.boxes.empty());
}

TEST_F(SessionTest, OverriddenWsaaGivesATicketPerMode) {
  // Set before Connect, because that is where EndpointsFor works out the addresses for the run.
  env.vars["VEXOREC_WSAA_URL"] = "https://127.0.0.1:8443/ws/services/LoginCms";
  env.vars["VEXOREC_REC_URL"] = "https://127.0.0.1:8443/wsremcarne/RemCarneService";
  // The password must equal the fixture's certificate_password, or the key could not be opened to
  // sign the login request.
  env.WriteFile(run.s.params.certificate, MakePkcs12(SharedTestPki(), "secreto"), 0600);
  env.http = [](const HttpRequest&) {
    HttpResponse r;
    r.answered = true;
    r.body = WsaaTicketAnswer(kCuit, {2022, 5, 11, 23, 0, 0, 0}, TestToken(kCuit));
    return r;
  };
  for (const char* mode : {"P", "H"}) {
    ASSERT_TRUE(Connect(mode)) << testing::PrintToString(env.BoxTexts());
  }
  // No ticket exists at the start, so each mode logs in once: two requests. The later "P" run
  // finds its ticket and leaves the count at two.
  ASSERT_EQ(env.http_requests.size(), 2u);
  EXPECT_EQ(env.http_requests[0].url, "https://127.0.0.1:8443/ws/services/LoginCms");
  EXPECT_TRUE(env.FileExists(dir.File("vexorec_20123456789_prod.tkt")));
  EXPECT_TRUE(env.FileExists(dir.File("vexorec_20123456789_test.tkt")));
  // The second run of each mode reuses its ticket.
  ASSERT_TRUE(Connect("P"));
  EXPECT_EQ(env.http_requests.size(), 2u);
}

TEST_F(SessionTest, TicketStoreFailureIsReportedAndWritten) {
  // No PKCS#12 file: the ticket request cannot prepare the certificate.
  EXPECT_FALSE(Connect("H"));
  // The last box comes from ReportTicketFailure; the one before it was shown during the ticket
  // request. The assertion stops the test before boxes[1] is read from a shorter list.
  ASSERT_EQ(env.boxes.size(), 2u);
  EXPECT_EQ(env.boxes[1].kind, BoxKind::kWarn);
  EXPECT_EQ(env.boxes[1].caption, "vexorec test");
  EXPECT_EQ(env.boxes[1].text, "PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR...");
  std::string errors;
  env.ReadFile(run.s.files.error, &errors);
  EXPECT_EQ(errors, "PROBLEMAS CON EL TICKET DE ACCESO\r\n");
}

TEST_F(SessionTest, WithoutAPrivateFolderNothingIsAskedAndTheRunSaysWhy) {
  env.no_private_folder = true;
  EXPECT_FALSE(Connect("H"));
  EXPECT_TRUE(env.http_requests.empty());
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
  EXPECT_EQ(env.boxes[0].text, NoPrivateFolderText());
  std::string errors;
  env.ReadFile(run.s.files.error, &errors);
  EXPECT_EQ(errors, "NO HAY CARPETA PRIVADA DEL USUARIO\r\n");
}

TEST_F(SessionTest, AnEmptySignStopsWithItsErrorLine) {
  // The ticket is unexpired and its token is good, but the sign is two blanks, which OpenSession
  // trims to nothing and refuses.
  env.WriteFile(
      dir.File("vexorec_20123456789_test.tkt"),
      StoredTicketText(WsaaTicketAnswer(kCuit, later_hour, TestToken(kCuit), "  ")) + "\x1a", 0600);
  EXPECT_FALSE(Connect("H"));
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
  EXPECT_EQ(env.boxes[0].text, "ERROR EN TOKEN O SIGN");
  std::string errors;
  env.ReadFile(run.s.files.error, &errors);
  EXPECT_EQ(errors, "ERROR EN TOKEN O SIGN DEL TICKET DE ACCESO\r\n");
}

}  // namespace
}  // namespace vexorec
