// SPDX-License-Identifier: Apache-2.0
#include "wsaa/cert_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/test_env.h"
#include "run/run_reporter.h"
#include "wsaa/cms_signer.h"
#include "wsaa/test_pki.h"

namespace vexorec {
namespace {

TEST(CertFilesTest, SourceFromSubjectLine) {
  const struct {
    const char* line;
    const char* source;
  } cases[] = {
      {"subject=/C=AR/O=Ejemplo SA/CN=alias/serialNumber=CUIT 20000000001",
       "C=ar, O=Ejemplo SA, SERIALNUMBER=CUIT 20000000001, CN=alias"},
      {"subject=/serialNumber=CUIT 20000000001/CN=alias",
       "SERIALNUMBER=CUIT 20000000001, CN=alias"},
      {"subject=/C=UY/CN=alias", "C=ar, SERIALNUMBER=CUIT , CN=alias"},
      {"subject=/C=AR/OU=x/O=Org", "C=ar, O=Org, SERIALNUMBER=CUIT , CN="},
      {"subject=/CN=x CUIT", "SERIALNUMBER=CUIT , CN=x CUIT"},
  };
  for (const auto& c : cases) EXPECT_EQ(SourceFromSubjectLine(c.line), c.source) << c.line;
}

TEST(CertFilesTest, CommandDumpNeverShowsThePassword) {
  Settings s;
  s.params.certificate = "/certs/user.pfx";
  EXPECT_EQ(Pkcs12CommandLine(s),
            "openssl pkcs12 -in /certs/user.pfx -out tempcrt.pem -nodes  -password pass: "
            "-passout pass: ");
  s.params.certificate_password = "secreto";
  EXPECT_EQ(Pkcs12CommandLine(s),
            "openssl pkcs12 -in /certs/user.pfx -out tempcrt.pem -nodes  -password pass:**** "
            "-passout pass:****");
}

TEST(CertFilesTest, FileNamesFollowTheMode) {
  Settings s;
  s.paths.input_folder = "/in/";
  s.params.server_type = "P";
  EXPECT_EQ(CertFileNames(s, "20123456789").crt, "/in/20123456789_prod.crt");
  s.params.server_type = "H";
  CertFiles files = CertFileNames(s, "20123456789");
  EXPECT_EQ(files.crt, "/in/20123456789_test.crt");
  EXPECT_EQ(files.key, "/in/20123456789_test.key");
  EXPECT_EQ(files.source, "/in/20123456789_test.source");
}

class PrepareCertificateFilesTest : public ::testing::Test {
 protected:
  PrepareCertificateFilesTest() : run(&env) {
    run.s.version = "vexorec test";
    run.s.paths.input_folder = dir.path() + "/";
    run.s.params.certificate = dir.File("user.pfx");
    run.s.params.certificate_password = "secreto";
    files = CertFileNames(run.s, "20123456789");
  }
  void WritePkcs12(Pkcs12Ciphers ciphers = Pkcs12Ciphers::kCurrent) {
    env.WriteFile(run.s.params.certificate, MakePkcs12(SharedTestPki(), "secreto", ciphers), 0600);
    // A run reads the file once; each case here stands for a run of its own.
    run.certificate_file = {};
  }
  std::string Read(const std::string& name) {
    std::string content;
    env.ReadFile(name, &content);
    return content;
  }
  static int Mode(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
  }

  TempDir dir;
  TestEnv env;
  ReportedRun run;
  CertFiles files;
};

TEST_F(PrepareCertificateFilesTest, WritesCertificateAndKeyBlocksForCurrentAndLegacyFiles) {
  for (Pkcs12Ciphers ciphers : {Pkcs12Ciphers::kCurrent, Pkcs12Ciphers::kLegacy}) {
    WritePkcs12(ciphers);
    ASSERT_TRUE(PrepareCertificateFiles(run, "20123456789"))
        << testing::PrintToString(env.BoxTexts());
    std::string crt = Read(files.crt), key = Read(files.key);
    std::string pem = SharedTestPki().certificate_pem;
    EXPECT_EQ(crt, pem.substr(0, pem.size() - 1) + "\r\n");
    EXPECT_EQ(key.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(key.substr(key.size() - 37), "-----END ENCRYPTED PRIVATE KEY-----\r\n");
    EXPECT_EQ(Mode(files.crt), 0600);
    EXPECT_EQ(Mode(files.key), 0600);
    EXPECT_TRUE(env.boxes.empty());
  }
  EXPECT_FALSE(env.FileExists(files.source));
  EXPECT_FALSE(env.FileExists("comando2.bat"));
  EXPECT_FALSE(env.FileExists("tempcrt.pem"));
  // The pair signs with the certificate password, and only with it.
  std::string der;
  EXPECT_EQ(SignCms("x\r\n", files.crt, files.key, "secreto", &der), SignResult::kSigned);
  EXPECT_EQ(SignCms("x\r\n", files.crt, files.key, "", &der), SignResult::kNoPrivateKey);
}

TEST_F(PrepareCertificateFilesTest, WithoutAPasswordTheKeyStaysUnencrypted) {
  run.s.params.certificate_password = "";
  env.WriteFile(run.s.params.certificate, MakePkcs12(SharedTestPki(), ""), 0600);
  ASSERT_TRUE(PrepareCertificateFiles(run, "20123456789"))
      << testing::PrintToString(env.BoxTexts());
  const std::string key = Read(files.key);
  EXPECT_EQ(key.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(key.substr(key.size() - 27), "-----END PRIVATE KEY-----\r\n");
  std::string der;
  EXPECT_EQ(SignCms("x\r\n", files.crt, files.key, "", &der), SignResult::kSigned);
}

TEST_F(PrepareCertificateFilesTest, DebugModeWritesTheSubjectAndTheCommandLine) {
  WritePkcs12();
  run.s.debug = true;
  ASSERT_TRUE(PrepareCertificateFiles(run, "20123456789"));
  EXPECT_EQ(Read(files.source), "C=ar, O=Ejemplo SA, SERIALNUMBER=CUIT 20123456789, CN=alias\r\n");
  EXPECT_EQ(Read("comando2.bat"), Pkcs12CommandLine(run.s) + "\r\n");
}

TEST_F(PrepareCertificateFilesTest, AWrongPasswordIsExplainedAndLeavesNoKey) {
  WritePkcs12();
  env.WriteFile(files.key, "old key", 0600);
  env.WriteFile("tempcrt.pem", "old unencrypted output", 0600);
  run.s.params.certificate_password = "otra";
  EXPECT_FALSE(PrepareCertificateFiles(run, "20123456789"));
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
  EXPECT_EQ(env.boxes[0].caption, "vexorec test");
  EXPECT_EQ(env.boxes[0].text,
            "ERROR OPENSSL.EXE AL CREAR CRT Y KEY \r\n    1 INVALID FUNCTION NUMBER\r\n"
            "NO COINCIDE CONTRASE\xD1"
            "A DEL CERTIFICADO (PFX) CON CONTRASE\xD1"
            "A ESPECIFICADA "
            "EN LINEA DE PARAMETROS DE LA INTERFACE\r\n\r\nMac verify error: invalid password?");
  EXPECT_EQ(Read("comando2.bat"), Pkcs12CommandLine(run.s) + "\r\n");
  EXPECT_EQ(Read("comando2.bat").find("otra"), std::string::npos);
  EXPECT_FALSE(env.FileExists(files.key));
  EXPECT_FALSE(env.FileExists("tempcrt.pem"));
}

// A PKCS#12 file exported without its private key: the certificate file is
// written and the failure names the key file.
TEST_F(PrepareCertificateFilesTest, AFileWithoutKeyNamesTheKeyFile) {
  env.WriteFile(run.s.params.certificate, MakePkcs12WithoutKey(SharedTestPki(), "secreto"), 0600);
  EXPECT_FALSE(PrepareCertificateFiles(run, "20123456789"));
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"ERROR AL CREAR " + files.key});
  const std::string pem = SharedTestPki().certificate_pem;
  EXPECT_EQ(Read(files.crt), pem.substr(0, pem.size() - 1) + "\r\n");
  EXPECT_FALSE(env.FileExists(files.key));
  EXPECT_FALSE(env.FileExists("comando2.bat"));
}

TEST_F(PrepareCertificateFilesTest, AFileThatIsNotPkcs12HasNoExplanationLine) {
  env.WriteFile(run.s.params.certificate, "-----BEGIN CERTIFICATE-----\n", 0600);
  EXPECT_FALSE(PrepareCertificateFiles(run, "20123456789"));
  EXPECT_EQ(env.BoxTexts(),
            std::vector<std::string>{"ERROR OPENSSL.EXE AL CREAR CRT Y KEY \r\n   13 INVALID DATA"
                                     "\r\n\r\nError loading PKCS12 file: not a PKCS#12 structure"});
  EXPECT_FALSE(env.FileExists(files.crt));
}

}  // namespace
}  // namespace vexorec
