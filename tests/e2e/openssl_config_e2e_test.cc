// SPDX-License-Identifier: Apache-2.0
// The programs read no OpenSSL configuration: an openssl.cnf that
// OPENSSL_CONF names and that activates a provider module is loaded by the
// openssl program, but not by vexorec (which initialises libcurl, whose
// start-up asks for the configuration) nor by vexorec-cert.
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

}  // namespace
}  // namespace e2e
