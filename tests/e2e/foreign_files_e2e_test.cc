// SPDX-License-Identifier: Apache-2.0
// Nothing another user can write steers a run: a TLS session planted where
// the run keeps (or once kept) its sessions is never resumed, so a server
// with an untrusted certificate is refused and receives nothing; a ticket
// or a private key owned by another user is not used but replaced; and
// VEXOREC_CA_FILE replaces the system's authorities instead of adding to
// them. The foreign files are also tried on the Windows build under Wine
// (Wine gives a file of another Unix user another owner); the rest is
// Linux's own: the Windows build keeps no session file, and its CA file
// is judged by WinHTTP's client.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/curl_client.h"
#include "base/env.h"
#include "base/sealed_file.h"
#include "base/tls_session_file.h"
#include "sim_fixture.h"
#include "soap/test_loopback.h"
#include "wsaa/test_pki.h"

namespace e2e {
namespace {

constexpr char kLegacySessionFile[] = "out/vexorec_20123456786_test.tls";
constexpr char kForeignBox[] = "ARCHIVO NO CONFIABLE: ";

uid_t Owner(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// A TLS 1.2 server on loopback with a certificate of a CA nobody trusts
// (the test PKI's), that keeps the sessions it gives (session tickets
// under its own key) and resumes them, answers every request with a short
// XML and keeps the bytes of every request it receives.
class AttackerServer {
 public:
  AttackerServer() : identity_(vexorec::IssueLoopbackServerCertificate(vexorec::SharedTestPki())) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_use_certificate(ctx_, identity_.certificate.get());
    SSL_CTX_use_PrivateKey(ctx_, identity_.key.get());
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        listen(listen_fd_, 8) == 0 &&
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
        pipe(stop_) == 0) {
      port_ = ntohs(addr.sin_port);
      thread_ = std::thread([this] { Serve(); });
    }
  }
  ~AttackerServer() {
    if (thread_.joinable()) {
      if (write(stop_[1], "x", 1) < 0) {
      }
      thread_.join();
      close(stop_[0]);
      close(stop_[1]);
    }
    close(listen_fd_);
    SSL_CTX_free(ctx_);
  }

  bool ok() const { return port_ != 0; }
  // The REC endpoint a victim would be pointed at.
  std::string Url() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/wsremcarne/RemCarneService";
  }
  // What the server has received so far, and its handshakes, as the
  // server saw them.
  std::string Received() {
    std::lock_guard<std::mutex> hold(mutex_);
    return received_;
  }
  int Resumed() {
    std::lock_guard<std::mutex> hold(mutex_);
    return resumed_;
  }
  void Forget() {
    std::lock_guard<std::mutex> hold(mutex_);
    received_.clear();
    resumed_ = 0;
  }

 private:
  void Serve() {
    for (;;) {
      pollfd p[2] = {{listen_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      timeval limit{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        const std::string request = ReadRequest(ssl);
        {
          std::lock_guard<std::mutex> hold(mutex_);
          received_ += request;
          if (SSL_session_reused(ssl)) ++resumed_;
        }
        const std::string reply = vexorec::HttpReply(200, "text/xml", "<a/>");
        SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      close(fd);
    }
  }

  // The head and the Content-Length body of one request (what came before
  // the connection ended, when it ends first).
  static std::string ReadRequest(SSL* ssl) {
    std::string data;
    char buf[4096];
    for (;;) {
      const size_t head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const size_t at = data.find("Content-Length:");
        const size_t length = at != std::string::npos && at < head_end
                                  ? std::strtoul(&data[at + 15], nullptr, 10)
                                  : 0;
        if (data.size() >= head_end + 4 + length) return data;
      }
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return data;
      data.append(buf, static_cast<size_t>(n));
    }
  }

  vexorec::TestServerIdentity identity_;
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string received_;
  int resumed_ = 0;
};

// Accepts any certificate: the attacker's own client, which has its session
// recorded as verified.
int AcceptAnyCertificate(X509_STORE_CTX*, void*) { return 1; }
CURLcode AcceptAnyServer(CURL*, void* ssl_ctx, void*) {
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(ssl_ctx), AcceptAnyCertificate, nullptr);
  return CURLE_OK;
}

CURLcode Collect(CURL*, void* user, const char*, const unsigned char* peer_hash,
                 size_t peer_hash_size, const unsigned char* data, size_t data_size,
                 curl_off_t valid_until, int, const char*, size_t) {
  static_cast<std::vector<vexorec::TlsSession>*>(user)->push_back(
      {std::string(reinterpret_cast<const char*>(peer_hash), peer_hash_size),
       std::string(reinterpret_cast<const char*>(data), data_size),
       static_cast<int64_t>(valid_until)});
  return CURLE_OK;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// What an attacker on the machine does: with the same libcurl and the
// settings everybody can read in the program (TLS 1.2, its suites, the CA
// file's name) it makes one exchange with its own server, its verification
// bypassed in OpenSSL, and exports the session, which libcurl stores under
// the peer key of a verified connection to that server.
std::vector<vexorec::TlsSession> SessionFromAttackersClient(const std::string& url,
                                                            const std::string& ca_file) {
  std::vector<vexorec::TlsSession> sessions;
  CURLSH* share = curl_share_init();
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_SHARE, share);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "x");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_CIPHER_LIST, vexorec::kClientTls12Suites);
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AcceptAnyServer);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_ssls_export(curl, Collect, &sessions);
  curl_easy_cleanup(curl);
  curl_share_cleanup(share);
  return sessions;
}

// Points this process's own Env at the private folder under `folder` (its
// XDG_RUNTIME_DIR) while the object lives.
class OwnPrivateFolder {
 public:
  explicit OwnPrivateFolder(const std::string& folder) {
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  ~OwnPrivateFolder() { unsetenv("XDG_RUNTIME_DIR"); }
};

class PlantedSessionTest : public SimTest {
 protected:
  void SetUp() override {
    if (DrivesWindowsBuild()) GTEST_SKIP() << "the Windows build keeps no TLS session file";
    AddParty(issuer);
    Run(issuer, kLookup);  // the ticket, the sealing key and the run's own sessions
    ASSERT_EQ(Errors(issuer), "");
    ASSERT_TRUE(attacker.ok());
  }

  AttackerServer attacker;
};

// The attacker plants a session its own server keeps, in the exact format
// of the session file, where the previous version read it (beside the
// ticket) and where this one reads it (the private folder): the run
// resumes none, so it refuses the server for its certificate and the
// server receives nothing, token and sign included. The last case shows
// that the planted session is one the client would resume: sealed with the
// user's own key (which only the user can read), it goes through.
TEST_F(PlantedSessionTest, IsNeverResumed) {
  const std::vector<vexorec::TlsSession> sessions =
      SessionFromAttackersClient(attacker.Url(), sim().ca_file());
  ASSERT_FALSE(sessions.empty());
  const std::string binding = vexorec::TlsSessionBinding(Read(issuer, "cert.pfx"));
  const std::string planted = vexorec::EncodeTlsSessions(binding, sessions);
  const std::string private_folder = dir / "vexorec/";
  const std::string session_file =
      vexorec::TlsSessionFilePath(private_folder, Read(issuer, "cert.pfx"), false);
  ASSERT_TRUE(Exists(session_file));
  // The same file sealed with a key the attacker made.
  std::string foreign_sealed;
  {
    Folder elsewhere;
    OwnPrivateFolder attackers(elsewhere.path());
    vexorec::Env* own = vexorec::DefaultEnv();
    const std::string copy =
        vexorec::TlsSessionFilePath(own->PrivateFolder(), Read(issuer, "cert.pfx"), false);
    ASSERT_TRUE(vexorec::WriteSealedFile(own, copy, planted));
    foreign_sealed = ReadFile(copy);
  }
  env["VEXOREC_REC_URL"] = attacker.Url();
  const struct {
    const char* what;
    std::string file;
    std::string content;
  } plants[] = {{"beside the ticket", PathOf(issuer, kLegacySessionFile), planted},
                {"in the private folder", session_file, planted},
                {"sealed with another key", session_file, foreign_sealed}};
  for (const auto& plant : plants) {
    SCOPED_TRACE(plant.what);
    attacker.Forget();
    WriteFile(plant.file, plant.content);
    chmod(plant.file.c_str(), 0600);
    Run(issuer, kLookup);
    EXPECT_EQ(attacker.Received(), "");
    EXPECT_EQ(attacker.Resumed(), 0);
    EXPECT_NE(Errors(issuer).find("CERTIFICADO DEL SERVIDOR NO CONFIABLE"), std::string::npos)
        << Errors(issuer);
    EXPECT_FALSE(Exists(PathOf(issuer, kLegacySessionFile)));
  }

  attacker.Forget();
  {
    OwnPrivateFolder users(dir.path());
    ASSERT_TRUE(vexorec::WriteSealedFile(vexorec::DefaultEnv(), session_file, planted));
  }
  Run(issuer, kLookup);
  EXPECT_EQ(attacker.Resumed(), 1);
  EXPECT_NE(attacker.Received().find(TicketValue(issuer, "token")), std::string::npos);
}

class ForeignFilesTest : public SimTest {
 protected:
  // WSAA hands out a new ticket whenever asked.
  ForeignFilesTest() : SimTest({"--ticket-reuse-minutes", "0"}) {}

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    AddParty(issuer);
    AddParty(holder);
  }

  // Gives the file to nobody (65534), owner-only as the run leaves it.
  void GiveAway(const std::string& path) {
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }

  // Expects the last run to have said that `name` is not used, and to have
  // left a file of its own there.
  void ExpectReplaced(const std::string& name) {
    const std::vector<std::string> boxes = Boxes(issuer);
    EXPECT_NE(std::count_if(boxes.begin(), boxes.end(),
                            [&](const std::string& box) {
                              return box.find(kForeignBox) != std::string::npos &&
                                     box.find(name) != std::string::npos;
                            }),
              0)
        << testing::PrintToString(boxes);
    EXPECT_EQ(Owner(PathOf(issuer, name)), 0u);
  }
};

// Another user's ticket at the issuer's ticket name (here the holder's,
// valid, whose token the service would take): the run does not send it,
// asks WSAA for its own and replaces the file.
TEST_F(ForeignFilesTest, TicketOfAnotherUserIsNotUsed) {
  Run(holder, kLookup);
  ASSERT_EQ(Errors(holder), "");
  const std::string foreign_token = TicketValue(holder, "token");
  WriteFile(PathOf(issuer, kTicketFile), Read(holder, "out/vexorec_30712345671_test.tkt"));
  GiveAway(PathOf(issuer, kTicketFile));
  Run(issuer, kLookup);
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
  ExpectReplaced(kTicketFile);
  EXPECT_NE(TicketValue(issuer, "token"), foreign_token);
  const std::string request = Read(issuer, "in/pedido_consultar_receptores_20123456786.xml");
  EXPECT_EQ(request.find(foreign_token), std::string::npos);
  EXPECT_NE(request.find(TicketValue(issuer, "token")), std::string::npos);
}

// Another user's private key at the issuer's key name (here the holder's,
// which would sign a login that does not match the certificate): the run
// cuts its own key from the certificate file and signs with it.
TEST_F(ForeignFilesTest, KeyOfAnotherUserIsNotUsed) {
  Run(holder, kLookup);
  Run(issuer, kLookup);
  ASSERT_EQ(Errors(issuer), "");
  const std::string key = "in/20123456786_test.key";
  WriteFile(PathOf(issuer, key), Read(holder, "in/30712345671_test.key"));
  GiveAway(PathOf(issuer, key));
  ASSERT_EQ(std::remove(PathOf(issuer, kTicketFile).c_str()), 0);
  e2e::RemoveSharedTickets(dir.path());  // else the user's shared ticket spares the login
  Run(issuer, kLookup);
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
  ExpectReplaced(key);
  EXPECT_NE(Read(issuer, key), Read(holder, "in/30712345671_test.key"));
}

// The name OpenSSL looks a CA up by in a CA folder.
std::string HashedName(const std::string& ca_pem) {
  BIO* bio = BIO_new_mem_buf(ca_pem.data(), static_cast<int>(ca_pem.size()));
  X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!ca) return "";
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(ca));
  X509_free(ca);
  return name;
}

class SystemAuthoritiesTest : public SimTest {
 protected:
  void SetUp() override {
    if (DrivesWindowsBuild()) GTEST_SKIP() << "the Windows build trusts through its WinHTTP client";
    if (geteuid() != 0 || !std::filesystem::is_directory("/etc/ssl/certs") ||
        RunProgram({"/usr/bin/unshare", "-m", "/bin/true"}, dir.path(), {}).exit_code != 0) {
      GTEST_SKIP() << "a private system CA folder needs root and a mount namespace";
    }
    AddParty(issuer);
  }
};

// The system's CA folder, replaced in a mount namespace of the run's own,
// vouches for afip-sim: without VEXOREC_CA_FILE the run goes through; with
// it naming another authority, the system's authorities are not asked and
// the server is refused before it gets a byte.
TEST_F(SystemAuthoritiesTest, CaFileReplacesThem) {
  const std::string system_ca = ReadFile(sim().ca_file());
  const std::string hashed = HashedName(system_ca);
  ASSERT_NE(hashed, "");
  MakeDir(dir / "certs");
  WriteFile(dir / ("certs/" + hashed), system_ca);
  WriteFile(dir / "certs/ca-certificates.crt", vexorec::SharedTestPki().ca_pem);
  WriteFile(dir / "other-ca.pem", vexorec::SharedTestPki().ca_pem);
  wrapper = {"/usr/bin/unshare",
             "-m",
             "--propagation",
             "private",
             "/bin/sh",
             "-c",
             "mount --bind \"$0\" /etc/ssl/certs && exec \"$@\"",
             dir / "certs"};

  env["VEXOREC_CA_FILE"] = "";
  Run(issuer, kLookup);
  ASSERT_EQ(Errors(issuer), "") << testing::PrintToString(Boxes(issuer));
  ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine);

  const long before = sim().Counters().at("soap_requests");
  env["VEXOREC_CA_FILE"] = dir / "other-ca.pem";
  Run(issuer, kLookup);
  EXPECT_NE(Errors(issuer).find("CERTIFICADO DEL SERVIDOR NO CONFIABLE"), std::string::npos)
      << Errors(issuer);
  EXPECT_EQ(sim().Counters().at("soap_requests"), before);
}

}  // namespace
}  // namespace e2e
