// SPDX-License-Identifier: Apache-2.0
// The access ticket against afip-sim: obtained once and stored, reused
// without asking WSAA again, renewed when about to expire, on a client in
// any zone, a stored refusal offered for a retry or, unattended, waited out,
// one login for the runs that share a certificate, and a certificate
// password that does not match.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "sim_fixture.h"

namespace e2e {
namespace {

const char kNoTicket[] =
    "MSGEXCLAMATION: PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR...";
// The error line of a login WSAA refused because it had just given a
// ticket (Windows-1252), before its local date and time.
const char kRefusedLine[] =
    "LA AFIP YA ENTREG\xD3 HACE MINUTOS UN TICKET DE ACCESO PARA ESTE CERTIFICADO Y NO ACEPTA "
    "OTRO PEDIDO HASTA DESPU\xC9S DEL ";

class TicketTest : public SimTest {
 protected:
  void SetUp() override { AddParty(issuer); }

  // The logins afip-sim has received.
  long Logins() { return sim().Counters()["logins"]; }

  // The question that a stored "El CEE ya posee un TA valido" refusal asks,
  // holding the ticket file as it was then.
  std::string RefusalQuestion(const std::string& ticket, const std::string& answer) {
    std::string text = ticket.substr(0, ticket.size() - 1);  // without its 0x1A
    return "MSGYESNO: TICKET DE ACCESO INCORRECTO\r\n"
           "ALG\u00daN OTRO USUARIO OBTUVO HACE MINUTOS UN TICKET DE ACCESO DE LA AFIP\r\n"
           "SOLO DEJE TRASCURRIR ALREDEDOR DE 15 MINUTOS E INTENTE NUEVAMENTE\r\n"
           "EL CEE YA POSEE UN TA VALIDO PARA EL ACCESO AL WSN SOLICITADO\r\n\r\n" +
           text + "\r\n\r\n\u00bfDesea Reintentar? -> " + answer;
  }
};

TEST_F(TicketTest, ObtainedOnceThenReused) {
  Run(issuer, kLookup);
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  std::string ticket = Read(issuer, kTicketFile);
  ASSERT_GT(ticket.size(), 1200u);
  EXPECT_EQ(ticket.back(), '\x1a');
  EXPECT_NE(TicketValue(issuer, "token"), "");
  // The derived certificate and key, and the ticket, are for the user only
  // (on Linux by their mode; Windows has no mode bits, the folder's access
  // list applies).
  const bool posix_modes = std::getenv("VEXOREC_E2E_COMMAND") == nullptr;
  for (const char* secret : {"in/20123456786_test.crt", "in/20123456786_test.key", kTicketFile}) {
    if (!posix_modes) break;
    struct stat st {};
    ASSERT_EQ(stat(PathOf(issuer, secret).c_str(), &st), 0) << secret;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << secret;
  }
  EXPECT_FALSE(Exists(PathOf(issuer, "pedido_ticket.xml")));
  EXPECT_FALSE(Exists(PathOf(issuer, "firmado.tmp")));

  // WSAA refuses a second ticket within ten minutes, so a second request
  // would leave its refusal in the file: the file stays as it was.
  Run(issuer, kLookup);
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  EXPECT_EQ(Read(issuer, kTicketFile), ticket);
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{});
}

// A certificate file made by an older tool (its certificate under RC2, its
// key under triple DES) opens as a current one does: the issuer's CUIT is
// read from it and the key taken out of it for the ticket request.
TEST_F(TicketTest, CertificateFileWithOlderCiphersOpens) {
  const std::string pfx = PathOf(issuer, "cert.pfx");
  const std::string pem = dir / "cert.pem";
  Outcome opened = RunProgram(
      {OPENSSL_PROGRAM, "pkcs12", "-in", pfx, "-passin", "pass:clave", "-nodes", "-out", pem},
      dir.path(), env);
  ASSERT_EQ(opened.exit_code, 0) << opened.err;
  Outcome made = RunProgram({OPENSSL_PROGRAM, "pkcs12", "-export", "-legacy", "-in", pem,
                             "-passout", "pass:clave", "-out", pfx},
                            dir.path(), env);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  Outcome info = RunProgram({OPENSSL_PROGRAM, "pkcs12", "-info", "-noout", "-legacy", "-in", pfx,
                             "-passin", "pass:clave"},
                            dir.path(), env);
  ASSERT_NE(info.err.find("RC2"), std::string::npos) << info.err;

  Run(issuer, kLookup);
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  EXPECT_NE(TicketValue(issuer, "token"), "");
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{});
}

TEST_F(TicketTest, TicketAboutToExpireIsRenewed) {
  // WSAA's tickets live twelve hours; this one expires at half past.
  now = "2026-03-02 10:30:00.000";
  SetSimClock("2026-03-02 10:30:00");
  Run(issuer, kLookup);
  std::string first = Read(issuer, kTicketFile);
  // The expiration as "YYYY-MM-DD hh:mm:ss", in the ticket's own zone.
  const std::string first_expiration = TicketValue(issuer, "expirationTime");
  std::string expiration = first_expiration.substr(0, 19);
  expiration[10] = ' ';
  ASSERT_EQ(expiration.substr(14), "30:00");
  // Five minutes before it, in the same clock hour: the ticket is renewed.
  std::string later = expiration.substr(0, 14) + "25:00";
  now = later + ".000";
  SetSimClock(later);
  Run(issuer, kLookup);
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  EXPECT_NE(Read(issuer, kTicketFile), first);
  EXPECT_GT(TicketValue(issuer, "expirationTime"), first_expiration);
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{});
}

TEST_F(TicketTest, StoredRefusalOffersARetry) {
  Run(issuer, kLookup);
  ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  // The ticket lost on every side, the client asks again within ten
  // minutes, and WSAA's refusal is stored and judged: Yes deletes it and
  // asks again, which is refused again; then nobody is left to answer, and
  // the run gives up saying when WSAA accepts a login again (10:10 in
  // Argentina, 13:10 on the client's UTC clock).
  std::remove(PathOf(issuer, kTicketFile).c_str());
  RemoveSharedTickets(dir.path());
  env["VEXOREC_ANSWERS"] = "Y";
  Run(issuer, kLookup);
  std::string refusal = Read(issuer, kTicketFile);
  EXPECT_LT(refusal.size(), 1200u);
  EXPECT_EQ(Boxes(issuer), (std::vector<std::string>{RefusalQuestion(refusal, "yes"), kNoTicket}));
  EXPECT_EQ(Errors(issuer), std::string("PROBLEMAS CON EL TICKET DE ACCESO\r\n") + kRefusedLine +
                                "02/03/2026 13:10:00\r\n");
  EXPECT_FALSE(Exists(PathOf(issuer, kLookupFile)));

  // Eleven minutes later the stored refusal is offered again; Yes deletes
  // it and WSAA now gives a ticket, so the lookup goes on.
  now = "2026-03-02 10:11:00.000";
  SetSimClock("2026-03-02 10:11:00");
  Run(issuer, kLookup);
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{RefusalQuestion(refusal, "yes")});
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
  EXPECT_GT(Read(issuer, kTicketFile).size(), 1200u);
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));
}

// A refusal stored by an earlier run does not stop the runs nobody
// attends: within WSAA's window they give up, saying until when, and after
// it the next one logs in by itself and completes.
TEST_F(TicketTest, AnUnattendedRunLogsInByItselfAfterWsaasWindow) {
  Run(issuer, kLookup);
  ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  std::remove(PathOf(issuer, kTicketFile).c_str());
  RemoveSharedTickets(dir.path());
  now = "2026-03-02 10:05:00.000";
  SetSimClock("2026-03-02 10:05:00");
  Run(issuer, kLookup);
  EXPECT_LT(Read(issuer, kTicketFile).size(), 1200u);
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{kNoTicket});
  EXPECT_EQ(Errors(issuer), std::string("PROBLEMAS CON EL TICKET DE ACCESO\r\n") + kRefusedLine +
                                "02/03/2026 13:15:00\r\n");
  EXPECT_EQ(Logins(), 2);

  now = "2026-03-02 10:16:00.000";
  SetSimClock("2026-03-02 10:16:00");
  Run(issuer, kLookup);
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{});
  EXPECT_GT(Read(issuer, kTicketFile).size(), 1200u);
  EXPECT_EQ(Logins(), 3);
}

// Two runs that need a ticket at the same moment (two copies of the
// program, each with its own private folder, in one working folder): the
// second waits for the first's login, reads the ticket it stored and uses
// it, rather than logging in and storing WSAA's refusal over it.
TEST_F(TicketTest, TwoRunsRacingForTheTicketLeaveTheValidOne) {
  ASSERT_TRUE(sim().Fault({"--op", "loginCms", "--kind", "delay", "--seconds", "2"}));
  Outcome outcomes[2];
  std::vector<std::thread> runs;
  for (int i = 0; i < 2; ++i) {
    const std::string runtime = dir / ("runtime" + std::to_string(i));
    MakeDir(runtime);
    chmod(runtime.c_str(), 0700);
    auto full = sim().ClientEnv();
    full["VEXOREC_NOW"] = now;
    full["XDG_RUNTIME_DIR"] = runtime;
    runs.emplace_back([this, full, i, &outcomes] {
      outcomes[i] = RunProgram(
          {VEXOREC_BINARY, "0,,cert.pfx,S,in,out,clave,H," + std::string(kReceiver) + ",,,,"},
          dir / issuer.folder, full, 60);
    });
    if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  for (std::thread& run : runs) run.join();
  for (const Outcome& o : outcomes) EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Logins(), 1);
  EXPECT_GT(Read(issuer, kTicketFile).size(), 1200u);
  // Each run wrote its line (the two may share the file they overlapped on).
  EXPECT_EQ(Read(issuer, kLookupFile).rfind(kLookupLine, 0), 0u) << Errors(issuer);
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));
}

// One certificate that acts for two CUITs, in one output folder: the second
// CUIT's run uses the first's ticket.
TEST_F(TicketTest, OneLoginForTwoCuitsOfOneCertificate) {
  AddParty(holder);
  ASSERT_TRUE(
      sim().IssueCert(kIssuer, issuer.folder, PathOf(issuer, "cert.pfx"), "clave", kHolder));
  env["VEXOREC_CUIT"] = kIssuer;
  Run(issuer, kLookup);
  ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  env["VEXOREC_CUIT"] = kHolder;
  Run(issuer, kLookup);
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  EXPECT_EQ(Read(issuer, "out/vexorec_30712345671_test.tkt"), Read(issuer, kTicketFile));
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{});
  EXPECT_EQ(Logins(), 1);
}

// One certificate in two output folders (a second workstation's folder of
// the same user): one login.
TEST_F(TicketTest, OneLoginForOneCertificateInTwoFolders) {
  const Party second{"second", kIssuer};
  MakeDir(dir / "second/in");
  MakeDir(dir / "second/out");
  WriteFile(PathOf(second, "cert.pfx"), Read(issuer, "cert.pfx"));
  Run(issuer, kLookup);
  ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  Run(second, kLookup);
  EXPECT_EQ(Read(second, kLookupFile), kLookupLine) << Errors(second);
  EXPECT_EQ(Read(second, kTicketFile), Read(issuer, kTicketFile));
  EXPECT_EQ(Boxes(second), std::vector<std::string>{});
  EXPECT_EQ(Logins(), 1);
}

// The client on a machine in another zone than AFIP's: the first login is
// accepted, the ticket used until ten minutes before the instant it
// expires (twelve hours after it was given), then renewed.
class TicketZoneTest : public TicketTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TicketZoneTest, AcceptedReusedForTwelveHoursThenRenewed) {
  env["TZ"] = GetParam();
  Run(issuer, kLookup);
  ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  const std::string first = Read(issuer, kTicketFile);
  EXPECT_EQ(TicketValue(issuer, "expirationTime").substr(0, 19), "2026-03-02T22:00:00");

  for (const char* later : {"2026-03-02 16:00:00", "2026-03-02 21:49:00"}) {
    now = std::string(later) + ".000";
    SetSimClock(later);
    std::remove(PathOf(issuer, kLookupFile).c_str());
    Run(issuer, kLookup);
    EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine) << later << Errors(issuer);
    EXPECT_EQ(Read(issuer, kTicketFile), first) << later;
  }
  EXPECT_EQ(Logins(), 1);

  now = "2026-03-02 21:55:00.000";
  SetSimClock("2026-03-02 21:55:00");
  Run(issuer, kLookup);
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  EXPECT_NE(Read(issuer, kTicketFile), first);
  EXPECT_EQ(TicketValue(issuer, "expirationTime").substr(0, 19), "2026-03-03T09:55:00");
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{});
  EXPECT_EQ(Logins(), 2);
}

INSTANTIATE_TEST_SUITE_P(Zones, TicketZoneTest,
                         ::testing::Values("UTC", "Asia/Tokyo", "America/New_York"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '/') c = '_';
                           }
                           return name;
                         });

TEST_F(TicketTest, WrongCertificatePassword) {
  Call call = kLookup;
  call.password = "otra";
  // Whether the CUIT is given or would come from the certificate.
  for (const char* cuit : {kIssuer, ""}) {
    env["VEXOREC_CUIT"] = cuit;
    Run(issuer, call);
    EXPECT_EQ(Boxes(issuer),
              (std::vector<std::string>{
                  "MSGEXCLAMATION: ERROR OPENSSL.EXE AL CREAR CRT Y KEY \r\n"
                  "    1 INVALID FUNCTION NUMBER\r\n"
                  "NO COINCIDE CONTRASE\u00d1A DEL CERTIFICADO (PFX) CON CONTRASE\u00d1A "
                  "ESPECIFICADA EN LINEA DE PARAMETROS DE LA INTERFACE\r\n"
                  "\r\nMac verify error: invalid password?",
                  kNoTicket}))
        << cuit;
    // The second line tells "fix the password" from "try later".
    EXPECT_EQ(Errors(issuer),
              "PROBLEMAS CON EL TICKET DE ACCESO\r\nCONTRASE\xD1"
              "A INCORRECTA PARA EL CERTIFICADO cert.pfx (POSICION 7)\r\n");
    // No key material is left behind.
    for (const char* name : {"in/20123456786_test.crt", "in/20123456786_test.key", "tempcrt.pem",
                             kTicketFile, kLookupFile}) {
      EXPECT_FALSE(Exists(PathOf(issuer, name))) << name;
    }
  }
}

}  // namespace
}  // namespace e2e
