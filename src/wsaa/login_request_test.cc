// SPDX-License-Identifier: Apache-2.0
#include "wsaa/login_request.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/test_env.h"
#include "core/own_files.h"
#include "run/run_reporter.h"
#include "wsaa/cert_files.h"
#include "wsaa/test_pki.h"
#include "wsaa/test_ticket.h"

namespace vexorec {
namespace {

// The instant meant, in Argentina's time with its designator, whatever the
// machine's zone.
TEST(Time2TxtTest, AddsHoursThroughTheCalendarAndNamesTheInstantInArgentinasTime) {
  const struct {
    DateTime t;
    int offset_minutes;
    int hours;
    const char* text;
  } cases[] = {
      {{2024, 3, 1, 0, 30, 15, 900}, -180, -1, "2024-02-29T23:30:15-03:00"},
      {{2024, 3, 1, 0, 30, 15, 900}, -180, 1, "2024-03-01T01:30:15-03:00"},
      {{2023, 12, 31, 23, 59, 59, 999}, -180, 1, "2024-01-01T00:59:59-03:00"},
      {{2022, 5, 11, 12, 41, 0, 0}, -180, 0, "2022-05-11T12:41:00-03:00"},
      {{2024, 3, 1, 3, 30, 15, 0}, 0, -1, "2024-02-29T23:30:15-03:00"},     // UTC
      {{2024, 3, 1, 12, 30, 15, 0}, 540, 1, "2024-03-01T01:30:15-03:00"},   // Tokyo
      {{2024, 7, 1, 11, 30, 15, 0}, -240, 1, "2024-07-01T13:30:15-03:00"},  // New York, summer
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TicketTimeText(c.t, c.offset_minutes, c.hours), c.text) << c.offset_minutes;
  }
}

TEST(BuildTraTest, Bytes) {
  Settings s;
  s.endpoints.destination_dn = "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239";
  s.endpoints.unique_id = "1417549073";
  s.endpoints.service = "wsremcarne";
  EXPECT_EQ(BuildTra(s, "2024-02-29T23:30:15", "2024-03-01T01:30:15"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<loginTicketRequest version=\"1.0\">\r\n"
            "  <header>\r\n"
            "    <destination>cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239"
            "</destination>\r\n"
            "    <uniqueId>1417549073</uniqueId>\r\n"
            "    <generationTime>2024-02-29T23:30:15</generationTime>\r\n"
            "    <expirationTime>2024-03-01T01:30:15</expirationTime>\r\n"
            "  </header>\r\n"
            "  <service>wsremcarne</service>\r\n"
            "</loginTicketRequest>\r\n");
}

TEST(SignerFailureTextTest, EveryCode) {
  const std::string advice =
      "\r\nPOR FAVOR BORRE MANUALMENTE LOS ARCHIVOS .CRT, .KEY y .TKT Y LUEGO REINTENTE LA "
      "OPERACI\xD3N";
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {2, "SIGNFILE: Error al abrir crt a.crt"},
      {3, "SIGNFILE: Error al abrir clave privada a.key"},
      {4, "SIGNFILE: Error al crear clave privada a.key"},
      {5, "SIGNFILE: Clave privada no se corresponde con el certificado"},
      {6, "SIGNFILE: Error al abrir archivo a firmar"},
      {7, "SIGNFILE: Error en archivo CMS   7"},
      {8, "SIGNFILE: Error en archivo CMS   8"},
      {9, "SIGNFILE: Error en archivo CMS   9"},
      {10, "SIGNFILE: Error creando archivo de salida"},
      {11, "SIGNFILE: Error en archivo CMS  11"},
      {12, "SIGNFILE: Otros errores...: 12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SignerFailureText(static_cast<SignResult>(c.code), "a.crt", "a.key"), c.text + advice)
        << c.code;
  }
}

std::string Base64Decode(const std::string& text) {
  std::string out(text.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return "";
  size_t size = static_cast<size_t>(n);
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
  out.resize(size);
  return out;
}

// The content of a DER signed-data message, "" when its signature is bad.
std::string SignedContent(const std::string& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size()));
  if (!cms) return "";
  BIO* out = BIO_new(BIO_s_mem());
  std::string content;
  if (CMS_verify(cms, nullptr, nullptr, nullptr, out, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY)) {
    char* data = nullptr;
    long size = BIO_get_mem_data(out, &data);
    content.assign(data, static_cast<size_t>(size));
  }
  BIO_free(out);
  CMS_ContentInfo_free(cms);
  return content;
}

class RequestTicketTest : public ::testing::Test {
 protected:
  RequestTicketTest() : run(&env) {
    Settings& s = run.s;
    s.version = "vexorec test";
    s.paths.input_folder = dir.path() + "/";
    s.params.certificate = dir.File("user.pfx");
    s.params.certificate_password = "secreto";
    s.endpoints.wsaa_url = "https://wsaa.example/ws/services/LoginCms";
    s.endpoints.destination_dn = "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239";
    s.endpoints.unique_id = "1417549073";
    s.endpoints.service = "wsremcarne";
    env.now = DateTime{2024, 3, 1, 0, 30, 15, 900};
    env.WriteFile(s.params.certificate, MakePkcs12(SharedTestPki(), "secreto"), 0600);
    files = CertFileNames(s, kCuit);
    answer = WsaaTicketAnswer(kCuit, {2024, 3, 1, 12, 30, 15, 0}, TestToken(kCuit));
    env.http = [this](const HttpRequest& request) {
      HttpResponse r;
      r.answered = true;
      r.body = answer;
      std::string::size_type from = request.body.find("<in0>") + 5;
      signed_der = Base64Decode(request.body.substr(from, request.body.find("</in0>") - from));
      return r;
    };
  }
  std::string Read(const std::string& name) {
    std::string content;
    env.ReadFile(name, &content);
    return content;
  }
  std::string ExpectedTra() {
    return BuildTra(run.s, "2024-02-29T23:30:15-03:00", "2024-03-01T01:30:15-03:00");
  }
  static void SetModTime(const std::string& path, time_t when) {
    utimbuf times{when, when};
    utime(path.c_str(), &times);
  }

  static constexpr const char* kCuit = "20123456789";
  const std::string ticket = "vexorec_20123456789_test.tkt";
  TempDir dir;
  TestEnv env;
  ReportedRun run;
  CertFiles files;
  std::string answer;
  std::string signed_der;
};

TEST_F(RequestTicketTest, SignsTheRequestSendsItAndStoresTheAnswer) {
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit)) << testing::PrintToString(env.BoxTexts());
  EXPECT_EQ(SignedContent(signed_der), ExpectedTra());
  EXPECT_EQ(Read(ticket), StoredTicketText(answer) + "\x1a");
  struct stat st {};
  stat(ticket.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(env.FileExists(files.crt));
  EXPECT_TRUE(env.FileExists(files.key));
  EXPECT_FALSE(env.FileExists("pedido_ticket.xml"));
  EXPECT_FALSE(env.FileExists("firmado.tmp"));
  EXPECT_TRUE(env.boxes.empty());
}

TEST_F(RequestTicketTest, DebugModeKeepsTheWorkFiles) {
  run.s.debug = true;
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit));
  EXPECT_EQ(Read("pedido_ticket.xml"), ExpectedTra());
  EXPECT_EQ(Read("firmado.tmp"), signed_der);
}

TEST_F(RequestTicketTest, SendsWhatItSignedWhateverHappensToTheWorkFiles) {
  // Another run in the same folder replaces the work files between this
  // run's writing and reading them.
  env.before_read = [&](const std::string& path) {
    if (path == "firmado.tmp" || path == "pedido_ticket.xml") {
      std::filesystem::remove(path);
      std::ofstream(path) << "another run's " << path;
    }
  };
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit)) << testing::PrintToString(env.BoxTexts());
  EXPECT_EQ(SignedContent(signed_der), ExpectedTra());
}

TEST_F(RequestTicketTest, ANewerPkcs12FileRebuildsTheDerivedFiles) {
  env.WriteFile(files.crt, "stale certificate", 0600);
  env.WriteFile(files.key, "stale key", 0600);
  SetModTime(files.crt, 1000000000);
  SetModTime(run.s.params.certificate, 1000000100);
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit)) << testing::PrintToString(env.BoxTexts());
  EXPECT_EQ(SignedContent(signed_der), ExpectedTra());
}

TEST_F(RequestTicketTest, DerivedFilesNewerThanThePkcs12AreUsedAsTheyAre) {
  env.WriteFile(files.crt, "stale certificate", 0600);
  env.WriteFile(files.key, SharedTestPki().key_pem, 0600);
  SetModTime(run.s.params.certificate, 1000000000);
  env.WriteFile(ticket, "previous", 0600);
  EXPECT_FALSE(RequestTicket(run, ticket, kCuit));
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
  EXPECT_EQ(
      env.boxes[0].text.rfind(
          "SIGNFILE: Clave privada no se corresponde con el certificado\r\nPOR FAVOR BORRE", 0),
      0u);
  EXPECT_TRUE(env.http_requests.empty());
  EXPECT_EQ(Read(ticket), "previous");
}

// The names of the files in `folder` and below whose content holds `text`.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.find(text) != std::string::npos) names.push_back(entry.path().string());
  }
  return names;
}

TEST_F(RequestTicketTest, WithAPasswordTheKeyNeverLiesOnDiskInTheClear) {
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit)) << testing::PrintToString(env.BoxTexts());
  EXPECT_EQ(FilesHolding(dir.path(), "BEGIN PRIVATE KEY"), std::vector<std::string>{});
  EXPECT_EQ(Read(files.key).rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
  // The next ticket signs with the stored key as it is.
  SetModTime(run.s.params.certificate, 1000000000);
  const std::string stored = Read(files.key);
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit)) << testing::PrintToString(env.BoxTexts());
  EXPECT_EQ(SignedContent(signed_der), ExpectedTra());
  EXPECT_EQ(Read(files.key), stored);
}

TEST_F(RequestTicketTest, AnUnencryptedKeyFileOfEarlierVersionsSignsAndIsThenEncrypted) {
  // The two files as earlier versions left them, newer than the PKCS#12.
  const TestPki& pki = SharedTestPki();
  env.WriteFile(files.crt, pki.certificate_pem, 0600);
  env.WriteFile(files.key, pki.key_pem, 0644);
  SetModTime(run.s.params.certificate, 1000000000);
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit)) << testing::PrintToString(env.BoxTexts());
  EXPECT_EQ(SignedContent(signed_der), ExpectedTra());
  EXPECT_EQ(FilesHolding(dir.path(), "BEGIN PRIVATE KEY"), std::vector<std::string>{});
  struct stat st {};
  ASSERT_EQ(stat(files.key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EvpPkeyPtr key = ReadPrivateKeyPem(Read(files.key), "secreto");
  ASSERT_TRUE(key);
  EXPECT_EQ(EVP_PKEY_eq(key.get(), pki.key.get()), 1);
  EXPECT_FALSE(ReadPrivateKeyPem(Read(files.key), ""));
}

TEST_F(RequestTicketTest, WithoutAPasswordTheKeyStaysAsTheUserChose) {
  run.s.params.certificate_password = "";
  env.WriteFile(run.s.params.certificate, MakePkcs12(SharedTestPki(), ""), 0600);
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit)) << testing::PrintToString(env.BoxTexts());
  EXPECT_EQ(Read(files.key).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  SetModTime(run.s.params.certificate, 1000000000);
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit)) << testing::PrintToString(env.BoxTexts());
  EXPECT_EQ(Read(files.key).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
}

TEST_F(RequestTicketTest, AKeyFileThePasswordCannotOpenIsReportedAsBefore) {
  const TestPki& pki = SharedTestPki();
  const std::string unopenable[] = {PrivateKeyPem(pki.key.get(), "otra") + "\r\n",
                                    "-----BEGIN PRIVATE KEY-----\r\nnot a key\r\n"};
  for (const std::string& content : unopenable) {
    env.boxes.clear();
    env.WriteFile(files.crt, pki.certificate_pem, 0600);
    env.WriteFile(files.key, content, 0600);
    SetModTime(run.s.params.certificate, 1000000000);
    EXPECT_FALSE(RequestTicket(run, ticket, kCuit));
    EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{SignerFailureText(SignResult::kNoPrivateKey,
                                                                         files.crt, files.key)});
    EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
    EXPECT_EQ(Read(files.key), content);
  }
  EXPECT_TRUE(env.http_requests.empty());
}

TEST_F(RequestTicketTest, FailuresBeforeTheAnswerLeaveTheTicketFile) {
  env.WriteFile(ticket, "previous", 0600);
  env.http = [](const HttpRequest&) {
    HttpResponse r;
    r.unreachable = true;
    return r;
  };
  EXPECT_FALSE(RequestTicket(run, ticket, kCuit));
  EXPECT_EQ(Read(ticket), "previous");
  // The signed request stays behind, and could be replayed: user only.
  for (const char* work : {"pedido_ticket.xml", "firmado.tmp"}) {
    struct stat st {};
    ASSERT_EQ(stat(work, &st), 0) << work;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << work;
  }

  run.s.params.certificate_password = "otra";
  env.DeleteFile(files.key);
  EXPECT_FALSE(RequestTicket(run, ticket, kCuit));
  EXPECT_EQ(env.boxes.back().text.rfind("ERROR OPENSSL.EXE AL CREAR CRT Y KEY", 0), 0u);

  run.s.params.certificate_password = "secreto";
  env.DeleteFile("pedido_ticket.xml");
  mkdir("pedido_ticket.xml", 0755);
  EXPECT_FALSE(RequestTicket(run, ticket, kCuit));
  EXPECT_EQ(env.boxes.back().kind, BoxKind::kInform);
  EXPECT_EQ(env.boxes.back().caption, "vexorec test");
  EXPECT_EQ(env.boxes.back().text, "NO SE PUDO CREAR PEDIDO_TICKET.XML");
  EXPECT_EQ(Read(ticket), "previous");
  rmdir("pedido_ticket.xml");

  // A work-file lock in the private folder that others may open is never
  // locked (whoever opened it could hold it): the box names it. Without a
  // private folder there is no work-file lock at all.
  const std::string lock = env.PrivateFolder() + "pedido_ticket.lock";
  ASSERT_TRUE(env.WriteFile(lock, "", 0666));
  const size_t asked = env.http_requests.size();
  EXPECT_FALSE(RequestTicket(run, ticket, kCuit));
  EXPECT_EQ(env.boxes.back().kind, BoxKind::kWarn);
  EXPECT_EQ(env.boxes.back().text, ForeignLockWarning(lock));
  env.DeleteFile(lock);
  env.no_private_folder = true;
  EXPECT_FALSE(RequestTicket(run, ticket, kCuit));
  EXPECT_EQ(env.boxes.back().text, NoPrivateFolderText());
  EXPECT_EQ(env.http_requests.size(), asked);
  EXPECT_EQ(Read(ticket), "previous");
}

// The program reads the request on its standard input and writes the
// signed message on its standard output: it names no file of the folder
// but the certificate and key, so another user who swaps or links the
// request or signed file there reaches nothing. What is sent is what it
// wrote; the password travels in its environment; the request and signed
// files are the run's record, kept in debug mode as before.
TEST_F(RequestTicketTest, CommandWaySignsThroughItsStandardInputAndOutput) {
  env.vars["SOLICITARTKT"] = "openssl";
  run.s.debug = true;
  std::string fed;
  env.process = [&](const std::vector<std::string>&, const std::string& input) {
    fed = input;
    // While the program works no other run of the user may write the
    // record files.
    int fd = open((env.PrivateFolder() + "pedido_ticket.lock").c_str(), O_RDWR);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
    return ProcessResult{0, std::string("DER\x1a", 4), ""};
  };
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit));
  ASSERT_EQ(env.processes.size(), 1u);
  EXPECT_EQ(env.processes[0],
            (std::vector<std::string>{"openssl", "smime", "-sign", "-signer", files.crt, "-inkey",
                                      files.key, "-outform", "DER", "-nodetach", "-passin",
                                      "env:VEXOREC_KEY_PASSWORD"}));
  EXPECT_EQ(env.process_envs[0], (EnvironmentAdditions{{"VEXOREC_KEY_PASSWORD", "secreto"}}));
  EXPECT_EQ(fed, ExpectedTra());
  EXPECT_EQ(signed_der, std::string("DER\x1a", 4));
  EXPECT_EQ(Read("pedido_ticket.xml"), ExpectedTra());
  EXPECT_EQ(Read("firmado.tmp"), std::string("DER\x1a", 4));
  EXPECT_EQ(Read("comando.bat"), "openssl smime -sign -signer " + files.crt + " -inkey " +
                                     files.key +
                                     " -outform DER -nodetach -passin pass:**** "
                                     "< pedido_ticket.xml > firmado.tmp\r\n");

  run.s.params.certificate_password = "";
  run.s.debug = false;
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit));
  EXPECT_EQ(env.processes[1].back(), "-nodetach");
  EXPECT_TRUE(env.process_envs[1].empty());
  EXPECT_FALSE(env.FileExists("pedido_ticket.xml"));
  EXPECT_FALSE(env.FileExists("firmado.tmp"));
}

TEST_F(RequestTicketTest, CommandWayFailuresByExitCode) {
  env.vars["SOLICITARTKT"] = "OPENSSL";
  const std::string head = "ERROR OPENSSL.EXE AL SOLICITAR TICKET DE ACCESO \r\n";
  const struct {
    int code;
    std::string text;
  } cases[] = {
      {-1,
       head + "   -1 ERROR INDETERMINADO\r\nFALTA OPENSSL.EXE O NO ESTA EN EL PATH\r\nout\r\nerr"},
      {2, head + "    2 FILE NOT FOUND\r\nERROR DE CONTRASE\xD1"
                 "A EN CERTIFICADO DIGITAL\r\n"
                 "out\r\nerr"},
      {3, head + "    3 PATH NOT FOUND\r\nout\r\nerr"},
  };
  for (const auto& c : cases) {
    env.boxes.clear();
    env.process = [&](const std::vector<std::string>&, const std::string&) {
      return ProcessResult{c.code, "out", "err"};
    };
    EXPECT_FALSE(RequestTicket(run, ticket, kCuit));
    ASSERT_EQ(env.boxes.size(), 1u);
    EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
    EXPECT_EQ(env.boxes[0].caption, "vexorec test");
    EXPECT_EQ(env.boxes[0].text, c.text);
  }
  EXPECT_TRUE(env.http_requests.empty());
  EXPECT_FALSE(env.FileExists("comando.bat"));
}

TEST_F(RequestTicketTest, CommandWayWithTheRealOpensslProgram) {
  env.vars["SOLICITARTKT"] = "OpenSSL";
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit)) << testing::PrintToString(env.BoxTexts());
  EXPECT_EQ(SignedContent(signed_der), ExpectedTra());
}

TEST_F(RequestTicketTest, OtherValuesOfTheVariableSignInProcess) {
  env.vars["SOLICITARTKT"] = "OPENSSL.EXE";
  ASSERT_TRUE(RequestTicket(run, ticket, kCuit));
  EXPECT_TRUE(env.processes.empty());
}

}  // namespace
}  // namespace vexorec
