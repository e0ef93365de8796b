// SPDX-License-Identifier: Apache-2.0
#include "wsaa/certificate_cuit.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/digest.h"
#include "base/sealed_file.h"
#include "base/test_env.h"
#include "wsaa/test_pki.h"

namespace vexorec {
namespace {

TEST(CertificateCuitTest, CuitOfTheSubjectWithTheRightPasswordOnly) {
  const TestPki& pki = SharedTestPki();
  struct Case {
    const char* name;
    std::string file;
    std::string password;
    std::string cuit;
  };
  const Case cases[] = {
      {"current ciphers", MakePkcs12(pki, "clave"), "clave", "20123456789"},
      {"legacy ciphers", MakePkcs12(pki, "clave", Pkcs12Ciphers::kLegacy), "clave", "20123456789"},
      {"empty password", MakePkcs12(pki, ""), "", "20123456789"},
      {"wrong password", MakePkcs12(pki, "clave"), "otra", ""},
      {"wrong password, legacy", MakePkcs12(pki, "clave", Pkcs12Ciphers::kLegacy), "otra", ""},
      {"certificate without its key", MakePkcs12WithoutKey(pki, "clave"), "clave", "20123456789"},
      {"without key, wrong password", MakePkcs12WithoutKey(pki, "clave"), "otra", ""},
      {"not PKCS#12", "-----BEGIN CERTIFICATE-----\n", "clave", ""},
      {"empty file", "", "clave", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool refused = false;
    EXPECT_EQ(CuitFromCertificate(c.file, c.password, &refused), c.cuit);
    EXPECT_EQ(refused, c.password == "otra");
  }
}

TEST(CertificateCuitTest, KeptCuitIsTrustedOnlyAsTheUsersRunsWroteIt) {
  TempDir dir;
  TestEnv env;
  const std::string pfx = "the certificate file's bytes";
  const std::string file = env.PrivateFolder() + "cuit_" + Sha256Hex(pfx) + ".txt";
  EXPECT_EQ(KeptCertificateCuit(&env, pfx), "");
  ASSERT_TRUE(KeepCertificateCuit(&env, pfx, "20123456789"));
  EXPECT_EQ(KeptCertificateCuit(&env, pfx), "20123456789");
  EXPECT_EQ(KeptCertificateCuit(&env, "another certificate"), "");
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"written by someone else, unsealed", [&] { env.WriteFile(file, "20999999999", 0600); }},
      {"sealed, not a CUIT", [&] { WriteSealedFile(&env, file, "2012345678"); }},
      {"sealed under another name",
       [&] {
         WriteSealedFile(&env, env.PrivateFolder() + "other.txt", "20999999999");
         std::string copy;
         env.ReadFile(env.PrivateFolder() + "other.txt", &copy);
         env.WriteFile(file, copy, 0600);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    EXPECT_EQ(KeptCertificateCuit(&env, pfx), "");
  }
}

TEST(CertificateCuitTest, SubjectWithoutACuit) {
  TestSubject subject;
  subject.serial_number = "DNI 12345678";
  EXPECT_EQ(CuitFromCertificate(MakePkcs12(MakeTestPki(subject), "clave"), "clave"), "");
}

}  // namespace
}  // namespace vexorec
