// SPDX-License-Identifier: Apache-2.0
// The TLS the client speaks, against afip-sim's profiles: with AFIP's own
// servers (TLS 1.2 only, DHE over a 1024-bit group preferred, RSA key
// exchange offered too) a run settles on RSA key exchange, because the
// client offers no finite-field DHE; a server that offers nothing else,
// and a server whose certificate is not trusted, are refused with their
// cause in plain words, by vexorec and by vexorec-cert check alike.
#include <cstdlib>

#include "sim_fixture.h"

namespace e2e {
namespace {

constexpr char kWsaaFirstLine[] =
    "ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE AUTENTICACION DE LA AFIP";
constexpr char kNotAgreed[] = "NO SE PUDO ACORDAR UNA CONEXION SEGURA (TLS) CON WSAA";

bool UnderWine() { return std::getenv("VEXOREC_E2E_COMMAND") != nullptr; }

class TlsTest : public SimTest {
 protected:
  explicit TlsTest(const std::vector<std::string>& sim_args = {}) : SimTest(sim_args) {}

  void SetUp() override {
    ASSERT_TRUE(sim().ok());
    AddParty(issuer);
    WriteFile(dir / "clave.txt", "clave\n");
  }

  // The WSAA connection box of the last run ("" when none).
  std::string ConnectionBox() {
    for (const std::string& box : Boxes(issuer)) {
      if (box.find(kWsaaFirstLine) != std::string::npos) return box;
    }
    return "";
  }

  // Expects the run's box and first error line to tell that no secure
  // connection was agreed with WSAA, and why (`cause`, the error line's
  // headline; `sentence`, part of the box's explanation).
  void ExpectRefused(const char* cause, const char* sentence) {
    const std::string box = ConnectionBox();
    EXPECT_EQ(
        box.find(std::string("MSGEXCLAMATION: ") + kWsaaFirstLine + "\r\n" + kNotAgreed + "\r\n"),
        0u)
        << box;
    EXPECT_NE(box.find(sentence), std::string::npos) << box;
    EXPECT_NE(box.find("CONSULTE CON SU PROFESIONAL DE SISTEMAS"), std::string::npos) << box;
    const std::string errors = Errors(issuer);
    EXPECT_EQ(errors.find(std::string(kWsaaFirstLine) + ": " + kNotAgreed + ": " + cause + ": "),
              0u)
        << errors;
    EXPECT_EQ(Read(issuer, kTicketFile), "");
  }

  // vexorec-cert check of the issuer's certificate, in English.
  Outcome Check() {
    auto full = sim().ClientEnv();
    full["VEXOREC_NOW"] = now;
    for (const auto& [k, v] : env) full[k] = v;
    return RunProgram({VEXOREC_CERT_BINARY, "check", "--mode", "0", "issuer/cert.pfx", "--out-dir",
                       "check", "--lang", "en", "--password-file", "clave.txt"},
                      dir.path(), full);
  }
};

// The suite's profile (AFIP's by default, else a modern server's): the
// login and the REC call go through with verification on; against AFIP's,
// every handshake settles on RSA key exchange, none on DHE.
TEST_F(TlsTest, SettlesOnWhatThePolicyAllows) {
  const char* profile = std::getenv("VEXOREC_E2E_TLS_PROFILE");
  const bool modern = profile != nullptr && std::string(profile) == "modern";
  const std::map<std::string, long> before = sim().Counters();
  Run(issuer, kLookup);
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
  std::map<std::string, long> after = sim().Counters();
  ASSERT_FALSE(after.empty());
  if (modern) {
    EXPECT_GE(after["tls13_handshakes"] - before.at("tls13_handshakes"), 1);
    return;
  }
  EXPECT_EQ(after["tls13_handshakes"], 0);
  if (!UnderWine()) {
    // Under Wine the TLS is Wine's, as on Windows it is Schannel's.
    EXPECT_EQ(after["dhe_handshakes"], 0);
    EXPECT_GE(after["rsa_handshakes"] - before.at("rsa_handshakes"), 2);
  }
}

class UntrustedServerTest : public TlsTest {};

// A CA file of another authority: the server is not trusted, nothing is
// sent to it, and both programs say so.
TEST_F(UntrustedServerTest, IsRefusedInPlainWords) {
  AfipSim other;
  ASSERT_TRUE(other.ok());
  env["VEXOREC_CA_FILE"] = other.ca_file();
  Run(issuer, {.command = kLookup.command, .arg9 = kLookup.arg9, .silent = "N"});
  ExpectRefused("CERTIFICADO DEL SERVIDOR NO CONFIABLE", "no es de una autoridad de confianza");
  EXPECT_EQ(sim().Counters().at("soap_requests"), 0);

  const Outcome check = Check();
  EXPECT_EQ(check.exit_code, 4) << check.out << check.err;
  EXPECT_NE(check.out.find("Diagnosis [tls-untrusted]"), std::string::npos) << check.out;
}

class DheOnlyServerTest : public TlsTest {
 protected:
  DheOnlyServerTest() : TlsTest({"--tls-profile", "dhe-only"}) {}
};

// A server that offers DHE over a 1024-bit group and nothing else: the
// client keeps its security level and refuses it, in plain words.
TEST_F(DheOnlyServerTest, IsRefusedInPlainWords) {
  if (UnderWine()) GTEST_SKIP() << "Wine's TLS is not the client's policy";
  Run(issuer, {.command = kLookup.command, .arg9 = kLookup.arg9, .silent = "N"});
  ExpectRefused("CONFIGURACION DE SEGURIDAD DEL SERVIDOR ANTIGUA O DEBIL",
                "configuracion de seguridad antigua o debil");

  const Outcome check = Check();
  EXPECT_EQ(check.exit_code, 4) << check.out << check.err;
  EXPECT_NE(check.out.find("Diagnosis [tls-negotiation]"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace e2e
