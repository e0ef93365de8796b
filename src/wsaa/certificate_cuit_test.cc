// SPDX-License-Identifier: Apache-2.0
#include "wsaa/certificate_cuit.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "wsaa/test_pki.h"

namespace vexorec {
namespace {

TEST(CertificateCuitTest, CuitOfTheSubjectWithTheRightPasswordOnly) {
  TempDir dir;
  Env* env = DefaultEnv();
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
    env->WriteFile(dir.File("cert.pfx"), c.file, 0600);
    EXPECT_EQ(CuitFromCertificate(env, dir.File("cert.pfx"), c.password), c.cuit);
  }
  EXPECT_EQ(CuitFromCertificate(env, dir.File("missing.pfx"), "clave"), "");
}

TEST(CertificateCuitTest, SubjectWithoutACuit) {
  TempDir dir;
  TestSubject subject;
  subject.serial_number = "DNI 12345678";
  DefaultEnv()->WriteFile(dir.File("cert.pfx"), MakePkcs12(MakeTestPki(subject), "clave"), 0600);
  EXPECT_EQ(CuitFromCertificate(DefaultEnv(), dir.File("cert.pfx"), "clave"), "");
}

}  // namespace
}  // namespace vexorec
