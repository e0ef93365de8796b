// SPDX-License-Identifier: Apache-2.0
// The programs read no OpenSSL configuration: an openssl.cnf that
// OPENSSL_CONF names and that activates a provider module is loaded by the
// openssl program, but not by vexorec (which initialises libcurl, whose
// start-up asks for the configuration) nor by vexorec-cert; one that would
// narrow TLS and take every algorithm away changes nothing of a run.
#include <cstdlib>

#include "sim_fixture.h"

namespace e2e {
namespace {

class OpenSslConfigTest : public SimTest {};

TEST_F(OpenSslConfigTest, NoRunLoadsTheConfigurationOpenSslConfNames) {
  AddParty(issuer);
  const std::string marker = dir / "loaded.txt";
  WriteFile(dir / "openssl.cnf",
            "openssl_conf = planted\n"
            "[planted]\nproviders = planted_providers\n"
            "[planted_providers]\nplanted = planted_provider\n"
            "[planted_provider]\nmodule = " LOAD_MARKER_MODULE "\nactivate = 1\n");
  env["OPENSSL_CONF"] = dir / "openssl.cnf";
  env["VEXOREC_LOAD_MARKER"] = marker;

  // Control: the configuration is live.
  RunProgram({OPENSSL_PROGRAM, "version"}, dir.path(), env);
  EXPECT_NE(ReadFile(marker), "") << "the openssl program did not load the planted module";
  std::remove(marker.c_str());

  Outcome run = Run(issuer, kLookup);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
  WriteFile(dir / "clave.txt", "clave\n");
  Outcome show = RunProgram({VEXOREC_CERT_BINARY, "show", "issuer/cert.pfx", "--lang", "en",
                             "--password-file", "clave.txt"},
                            dir.path(), env);
  EXPECT_NE(show.out.find("CUIT " + std::string(kIssuer)), std::string::npos) << show.out;
  EXPECT_EQ(ReadFile(marker), "");
}

// A host's openssl.cnf may narrow what its programs do: here TLS 1.3 alone
// without RSA key exchange, and algorithms only from a FIPS provider that
// is not there (no SHA-1, no digest at all). The client reads none of it:
// its login is still signed with SHA-1 and, against AFIP's TLS, its calls
// settle on TLS 1.2 with RSA key exchange.
TEST_F(OpenSslConfigTest, AHostileConfigurationChangesNothing) {
  AddParty(issuer);
  WriteFile(dir / "hostile.cnf",
            "openssl_conf = hostile\n"
            "[hostile]\nssl_conf = ssl_section\nalg_section = algorithms\n"
            "[ssl_section]\nsystem_default = narrowed\n"
            "[narrowed]\nMinProtocol = TLSv1.3\nCipherString = DEFAULT:!kRSA\n"
            "[algorithms]\ndefault_properties = fips=yes\n");
  WriteFile(dir / "data.txt", "data\n");
  env["OPENSSL_CONF"] = dir / "hostile.cnf";

  // Control: the configuration has teeth.
  Outcome control = RunProgram({OPENSSL_PROGRAM, "dgst", "-sha1", "data.txt"}, dir.path(), env);
  EXPECT_NE(control.exit_code, 0) << control.out;

  const std::map<std::string, long> before = sim().Counters();
  Outcome run = Run(issuer, kLookup);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
  const char* profile = std::getenv("VEXOREC_E2E_TLS_PROFILE");
  const bool afip_tls = profile == nullptr || std::string(profile) == "afip";
  if (afip_tls && std::getenv("VEXOREC_E2E_COMMAND") == nullptr) {
    // Under Wine the TLS is Wine's, as on Windows it is Schannel's.
    std::map<std::string, long> after = sim().Counters();
    EXPECT_EQ(after["tls13_handshakes"], 0);
    EXPECT_GE(after["rsa_handshakes"] - before.at("rsa_handshakes"), 2);
  }
}

}  // namespace
}  // namespace e2e
