// The access ticket against afip-sim: obtained once and stored, reused
// without asking WSAA again, renewed when about to expire, a stored refusal
// offered for a retry, and a certificate password that does not match.
#include <sys/stat.h>

#include <cstdlib>

#include "sim_fixture.h"

namespace e2e {
namespace {

const char kNoTicket[] =
    "MSGEXCLAMATION: PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR...";

class TicketTest : public SimTest {
 protected:
  void SetUp() override { AddParty(issuer); }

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
  // Without its ticket file the client asks again within ten minutes, and
  // WSAA's refusal is stored and judged: Yes deletes it and asks again,
  // which is refused again; No (the answers have run out) gives up.
  std::remove(PathOf(issuer, kTicketFile).c_str());
  env["VEXOREC_ANSWERS"] = "Y";
  Run(issuer, kLookup);
  std::string refusal = Read(issuer, kTicketFile);
  EXPECT_LT(refusal.size(), 1200u);
  EXPECT_EQ(Boxes(issuer), (std::vector<std::string>{RefusalQuestion(refusal, "yes"),
                                                     RefusalQuestion(refusal, "no"), kNoTicket}));
  EXPECT_EQ(Errors(issuer), "PROBLEMAS CON EL TICKET DE ACCESO\r\n");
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
    EXPECT_EQ(Errors(issuer), "PROBLEMAS CON EL TICKET DE ACCESO\r\n");
    // No key material is left behind.
    for (const char* name : {"in/20123456786_test.crt", "in/20123456786_test.key", "tempcrt.pem",
                             kTicketFile, kLookupFile}) {
      EXPECT_FALSE(Exists(PathOf(issuer, name))) << name;
    }
  }
}

}  // namespace
}  // namespace e2e
