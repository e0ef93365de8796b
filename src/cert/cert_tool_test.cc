// SPDX-License-Identifier: Apache-2.0
#include "cert/cert_tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <sstream>

#include "base/test_env.h"
#include "cert/material.h"
#include "wsaa/test_pki.h"

namespace vexorec {
namespace {

// Answers the terminal's questions from a list; no terminal once it is empty.
class ScriptedPrompt : public SecretPrompt {
 public:
  explicit ScriptedPrompt(std::vector<std::string> answers) : answers_(std::move(answers)) {}
  bool Read(const std::string& prompt, std::string* out) override {
    prompts.push_back(prompt);
    if (next_ >= answers_.size()) return false;
    *out = answers_[next_++];
    return true;
  }
  std::vector<std::string> prompts;

 private:
  std::vector<std::string> answers_;
  size_t next_ = 0;
};

class CertToolTest : public ::testing::Test {
 protected:
  int Tool(const std::vector<std::string>& args, std::vector<std::string> answers = {}) {
    out.str("");
    err.str("");
    ScriptedPrompt prompt(std::move(answers));
    int code = RunCertTool(&env, args, out, err, &prompt);
    prompts = prompt.prompts;
    return code;
  }

  TempDir dir;
  TestEnv env;
  std::ostringstream out, err;
  std::vector<std::string> prompts;
};

const std::vector<std::string> kRequest = {"request", "--cuit", "20123456786", "--org", "Demo SA",
                                           "--alias", "demo",   "--lang",      "en"};

TEST_F(CertToolTest, RequestAsksThePasswordTwiceAndKeepsTheKeyPrivate) {
  ASSERT_EQ(Tool(kRequest, {"clave", "clave"}), kCertExitOk) << out.str() << err.str();
  EXPECT_EQ(prompts, (std::vector<std::string>{"Password for the key: ", "Repeat the password: "}));
#ifndef _WIN32  // Windows files have no POSIX modes.
  struct stat st;
  ASSERT_EQ(stat("demo.key", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
  EXPECT_TRUE(env.FileExists("demo.csr"));
  // A key whose certificate may already exist is never replaced.
  EXPECT_EQ(Tool(kRequest, {"clave", "clave"}), kCertExitFile);
}

TEST_F(CertToolTest, RefusalsLeaveNoFiles) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> answers;
    int code;
    const char* says;
  } cases[] = {
      {{"request", "--cuit", "20123456787", "--org", "X", "--alias", "x", "--lang", "en"},
       {"clave", "clave"},
       kCertExitUsage,
       "the CUIT 20123456787 is not valid"},
      {{"request", "--cuit", "20123456786", "--org", "X", "--alias", "x", "--password", "clave"},
       {},
       kCertExitUsage,
       "la contrase\xC3\xB1"
       "a no se acepta en la l\xC3\xAD"
       "nea de comandos"},
      {{"request", "--cuit", "20123456786", "--org", "X", "--alias", "x", "--lang", "en"},
       {"clave", "otra"},
       kCertExitUsage,
       "the passwords differ"},
      // vexorec's parameter list could never carry them.
      {{"request", "--cuit", "20123456786", "--org", "X", "--alias", "x", "--lang", "en"},
       {"mi clave", "mi clave"},
       kCertExitUsage,
       "the password cannot hold blanks or commas"},
      {{"request", "--cuit", "20123456786", "--org", "X", "--alias", "x", "--lang", "en"},
       {"clave,2027", "clave,2027"},
       kCertExitUsage,
       "the password cannot hold blanks or commas"},
      {{"request", "--cuit", "20123456786", "--org", "X", "--alias", "x", "--lang", "en"},
       {},
       kCertExitUsage,
       "no terminal to ask for the password: use --password-file"},
      {{"request", "--cuit", "20123456786", "--org", "X", "--alias", "../x", "--lang", "en"},
       {"clave", "clave"},
       kCertExitUsage,
       "the alias takes letters"},
      {{"request", "--cuit", "20123456786", "--org", std::string(65, 'A'), "--alias", "x", "--lang",
        "en"},
       {"clave", "clave"},
       kCertExitUsage,
       "the company name (--org) has 65 characters; a certificate takes 64 at most"},
      {{"request", "--cuit", "20123456786", "--org",
        "Frigor\xED"
        "fico SA",
        "--alias", "x"},
       {"clave", "clave"},
       kCertExitUsage,
       "el nombre de la empresa (--org) no es texto UTF-8 v\xC3\xA1lido"},
      {{"check", "--mode", "2", "x.pfx", "--lang", "en"}, {}, kCertExitUsage, "check needs"},
      {{"sign", "--lang", "en"}, {}, kCertExitUsage, "unknown command: sign"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tool(c.args, c.answers), c.code) << c.says;
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
  EXPECT_FALSE(env.FileExists("x.key"));
  EXPECT_FALSE(env.FileExists("x.csr"));
}

TEST_F(CertToolTest, ShowJudgesARequestAndNamesAWrongPassword) {
  env.WriteFile("clave.txt", "clave\r\n", 0600);
  ASSERT_EQ(Tool({"request", "--cuit", "20123456786", "--org", "Demo SA", "--alias", "demo",
                  "--password-file", "clave.txt"}),
            kCertExitOk);
  EXPECT_EQ(Tool({"show", "demo.csr", "--lang", "en"}), kCertExitOk);
  EXPECT_NE(out.str().find("Diagnosis [ok]: the request has the subject AFIP asks for"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(Tool({"pfx", "--key", "demo.key", "--cert", "demo.csr", "--out", "x.pfx"}, {"otra"}),
            kCertExitFile);
  EXPECT_NE(out.str().find("Diagn\xC3\xB3stico [wrong-password]"), std::string::npos) << out.str();
  EXPECT_FALSE(env.FileExists("x.pfx"));
}

TEST_F(CertToolTest, OrganisationIsCountedInCharacters) {
  std::string sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four += "\xC3\xB1";  // 128 bytes
  EXPECT_EQ(Tool({"request", "--cuit", "20123456786", "--org", sixty_four, "--alias", "demo"},
                 {"clave", "clave"}),
            kCertExitOk)
      << out.str() << err.str();
}

// A PEM text with the first character of its body changed: the DER then
// starts with no SEQUENCE.
std::string FlipInBody(std::string pem) {
  pem[pem.find('\n') + 1] ^= 1;
  return pem;
}

// A PEM text with a letter of its body's last bytes changed in case: for a
// plain key, a CRT value that no longer agrees with the primes, in a key
// that still reads.
std::string ChangeNearEnd(std::string pem) {
  size_t pos = pem.rfind("\n-----END") - 20;
  while (!std::isalpha(static_cast<unsigned char>(pem[pos]))) --pos;
  pem[pos] ^= 0x20;
  return pem;
}

std::string FlipByte(std::string bytes, size_t pos) {
  bytes[pos] ^= 1;
  return bytes;
}

std::string Half(const std::string& text) { return text.substr(0, text.size() / 2); }

std::string Der(X509* certificate) {
  unsigned char* der = nullptr;
  int size = i2d_X509(certificate, &der);
  std::string out(reinterpret_cast<char*>(der), size > 0 ? size : 0);
  OPENSSL_free(der);
  return out;
}

// The matching certificate and plain key of the test PKI as mine.crt and
// mine.key, and the password "clave" in clave.txt.
class CertToolFilesTest : public CertToolTest {
 protected:
  void SetUp() override {
    env.WriteFile("mine.crt", pki.certificate_pem, 0644);
    env.WriteFile("mine.key", pki.key_pem, 0600);
    env.WriteFile("clave.txt", "clave\n", 0600);
  }
  const TestPki& pki = SharedTestPki();
};

TEST_F(CertToolFilesTest, DamagedFilesAreNamedSo) {
  std::string key_pem, request_pem;
  ASSERT_TRUE(
      MakeKeyAndRequest({"20123456786", "Demo SA", "demo"}, "clave", &key_pem, &request_pem));
  const std::string pfx = MakePkcs12(pki, "clave");
  const std::vector<std::string> pfx_args = {"pfx",    "--key",           "mine.key",
                                             "--cert", "x.crt",           "--out",
                                             "x.pfx",  "--password-file", "clave.txt"};
  const std::vector<std::string> key_args = {"pfx",    "--key",           "x.key",
                                             "--cert", "mine.crt",        "--out",
                                             "x.pfx",  "--password-file", "clave.txt"};
  struct Case {
    const char* file;
    std::string content;
    std::vector<std::string> args;
  } cases[] = {
      {"x.crt", "-----BEGIN CERTIFICATE-----\n", {"show", "x.crt"}},
      {"x.crt",
       "-----BEGIN CERTIFICATE-----\n",
       {"check", "--mode", "0", "x.crt", "--key", "mine.key"}},
      {"x.crt", Half(pki.certificate_pem), {"show", "x.crt", "--key", "mine.key"}},
      {"x.crt", FlipInBody(pki.certificate_pem), pfx_args},
      {"x.crt", "", {"show", "x.crt"}},
      {"x.cer", Half(Der(pki.certificate.get())), {"show", "x.cer"}},
      {"x.pfx", Half(pfx), {"show", "x.pfx", "--password-file", "clave.txt"}},
      {"x.pfx",
       std::string(1, '\x31') + pfx.substr(1),
       {"check", "--mode", "0", "x.pfx", "--password-file", "clave.txt"}},
      {"x.pfx",
       FlipByte(pfx, pfx.size() - 20),  // in the MAC
       {"show", "x.pfx", "--password-file", "clave.txt"}},
      {"x.pfx", FlipByte(pfx, pfx.size() / 2), {"show", "x.pfx", "--password-file", "clave.txt"}},
      {"x.key", FlipInBody(pki.key_pem), key_args},
      {"x.key", ChangeNearEnd(pki.key_pem), key_args},
      {"x.key", FlipInBody(key_pem), key_args},
      {"x.key", Half(key_pem), {"show", "mine.crt", "--key", "x.key"}},
      {"x.key",
       "-----BEGIN PRIVATE KEY-----\n",
       {"check", "--mode", "0", "mine.crt", "--key", "x.key"}},
      {"x.csr", Half(request_pem), {"show", "x.csr"}},
      {"x.csr", FlipInBody(request_pem), {"show", "x.csr"}},
  };
  for (Case& c : cases) {
    env.WriteFile(c.file, c.content, 0600);
    c.args.insert(c.args.end(), {"--lang", "en"});
    EXPECT_EQ(Tool(c.args), kCertExitFile) << c.args[0] << " " << c.file << ": " << out.str();
    EXPECT_EQ(out.str(), std::string("vexorec-cert: ") + c.file + " is damaged\n");
    EXPECT_TRUE(prompts.empty());
    env.DeleteFile(c.file);
  }
  EXPECT_FALSE(env.FileExists("x.pfx"));
  env.WriteFile("x.crt", "-----BEGIN CERTIFICATE-----\n", 0600);
  EXPECT_EQ(Tool({"show", "x.crt"}), kCertExitFile);
  EXPECT_EQ(out.str(),
            "vexorec-cert: x.crt est\xC3\xA1 da\xC3\xB1"
            "ado\n");
}

TEST_F(CertToolFilesTest, APfxUnderAnotherPasswordIsNotDamaged) {
  env.WriteFile("x.pfx", MakePkcs12(pki, "otra"), 0600);
  EXPECT_EQ(Tool({"show", "x.pfx", "--password-file", "clave.txt", "--lang", "en"}), kCertExitFile);
  EXPECT_NE(out.str().find("Diagnosis [wrong-password]"), std::string::npos) << out.str();
}

TEST_F(CertToolFilesTest, PfxReplacesAFileOnlyWithForce) {
  env.WriteFile("certif.pfx", "anterior", 0600);
  std::vector<std::string> args = {"pfx",       "--key",  "mine.key",   "--cert",
                                   "mine.crt",  "--out",  "certif.pfx", "--password-file",
                                   "clave.txt", "--lang", "en"};
  EXPECT_EQ(Tool(args), kCertExitFile);
  EXPECT_NE(out.str().find("certif.pfx exists and is not replaced"), std::string::npos)
      << out.str();
  std::string kept;
  ASSERT_TRUE(env.ReadFile("certif.pfx", &kept));
  EXPECT_EQ(kept, "anterior");

  args.push_back("--force");
  EXPECT_EQ(Tool(args), kCertExitOk) << out.str() << err.str();
  ASSERT_TRUE(env.ReadFile("certif.pfx", &kept));
  Pkcs12Contents contents;
  EXPECT_EQ(ParsePkcs12(kept, "clave", &contents), Pkcs12Status::kOk);
}

TEST_F(CertToolFilesTest, PfxIsNotWrittenWithoutAPassword) {
  env.WriteFile("vacia.txt", "\r\n", 0600);
  EXPECT_EQ(Tool({"pfx", "--key", "mine.key", "--cert", "mine.crt", "--out", "certif.pfx",
                  "--password-file", "vacia.txt", "--lang", "en"}),
            kCertExitUsage);
  EXPECT_NE(err.str().find("the .pfx is not kept without a password"), std::string::npos)
      << err.str();
  EXPECT_FALSE(env.FileExists("certif.pfx"));
}

TEST_F(CertToolFilesTest, Pkcs12AskingForTooManyIterationsIsRefusedUnopened) {
  env.WriteFile("lento.pfx", MakePkcs12ClaimingMacIterations(pki, "clave", 2000000000), 0600);
  EXPECT_EQ(Tool({"show", "lento.pfx", "--lang", "en"}, {"clave"}), kCertExitFile);
  EXPECT_EQ(out.str(),
            "vexorec-cert: lento.pfx asks for 2000000000 iterations for its password: "
            "vexorec-cert opens no file that asks for more than 10000000 (it would take too "
            "long)\n");
  EXPECT_TRUE(prompts.empty());
}

TEST_F(CertToolFilesTest, FilesOverFourMebibytesAreNotRead) {
  env.WriteFile("grande.crt", pki.certificate_pem + std::string(4 * 1024 * 1024, '\n'), 0600);
  EXPECT_EQ(Tool({"show", "grande.crt", "--lang", "en"}), kCertExitFile);
  EXPECT_EQ(out.str(), "vexorec-cert: grande.crt has " +
                           std::to_string(pki.certificate_pem.size() + 4 * 1024 * 1024) +
                           " bytes: vexorec-cert reads no file over 4 MiB\n");
}

}  // namespace
}  // namespace vexorec
