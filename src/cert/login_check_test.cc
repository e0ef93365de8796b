// SPDX-License-Identifier: Apache-2.0
#include "cert/login_check.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "wsaa/test_pki.h"
#include "wsaa/test_ticket.h"

namespace vexorec {
namespace {

constexpr char kCuit[] = "20123456789";

// The key file the check leaves for the signer is what the client itself
// would leave: encrypted under the password whenever there is one.
TEST(CheckLoginTest, TheKeyFileFollowsTheClientsRuleWhileTheCheckRuns) {
  TempDir dir;
  TestEnv env;
  const TestPki& pki = SharedTestPki();
  env.WriteFile("user.pfx", MakePkcs12(pki, "clave"), 0600);
  const std::string key_file = dir.File(std::string(".vexorec-cert.") + kCuit + "_test.key");
  const struct {
    const char* pkcs12;
    const char* password;
    std::string key_pem;
    const char* label;
  } cases[] = {
      {"user.pfx", "clave", "", "-----BEGIN ENCRYPTED PRIVATE KEY-----"},
      {"", "secreto", PrivateKeyPem(pki.key.get(), "secreto"),
       "-----BEGIN ENCRYPTED PRIVATE KEY-----"},
      {"", "secreto", pki.key_pem, "-----BEGIN ENCRYPTED PRIVATE KEY-----"},
      {"", "", pki.key_pem, "-----BEGIN PRIVATE KEY-----"},
  };
  for (const auto& c : cases) {
    std::string at_login;
    env.http = [&](const HttpRequest&) {
      env.ReadFile(key_file, &at_login);
      HttpResponse r;
      r.answered = true;
      r.body = WsaaTicketAnswer(kCuit, {2022, 5, 11, 23, 0, 0, 0}, TestToken(kCuit));
      return r;
    };
    LoginCheckRequest request;
    request.pkcs12 = c.pkcs12;
    request.password = c.password;
    request.certificate_pem = pki.certificate_pem;
    request.key_pem = c.key_pem;
    request.cuit = kCuit;
    LoginCheckOutcome outcome = CheckLogin(&env, request);
    EXPECT_EQ(outcome.diagnosis, "ok") << c.pkcs12 << " " << c.password;
    EXPECT_EQ(at_login.rfind(c.label, 0), 0u) << c.pkcs12 << " " << c.password;
    EXPECT_FALSE(env.FileExists(key_file));
  }
}

}  // namespace
}  // namespace vexorec
