// SPDX-License-Identifier: Apache-2.0
#include "connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "test_harness.h"

namespace afipsim {
namespace {

// A peer that takes its time: it connects (with its TLS handshake unless
// told not to), sends an opening and then one more byte of its drip at
// each Tick().
class SlowPeer {
 public:
  SlowPeer(int port, SSL_CTX* tls, std::string opening, std::string drip) : drip_(std::move(drip)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (tls != nullptr) {
      ssl_ = SSL_new(tls);
      SSL_set_fd(ssl_, fd_);
      EXPECT_EQ(SSL_connect(ssl_), 1);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    Send(opening);
  }
  ~SlowPeer() {
    SSL_free(ssl_);
    close(fd_);
  }

  void Tick() {
    if (sent_ < drip_.size() && !Closed()) Send(drip_.substr(sent_++, 1));
  }

  // True once the simulator has closed the connection; what it sent
  // before is kept in received().
  bool Closed() {
    while (!closed_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) != 1) return false;
      char buf[4096];
      int n =
          ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(recv(fd_, buf, sizeof buf, 0));
      if (n > 0) {
        received_.append(buf, static_cast<size_t>(n));
      } else if (ssl_ && SSL_get_error(ssl_, n) == SSL_ERROR_WANT_READ) {
        return false;  // a TLS record not yet whole, or a session ticket
      } else {
        closed_ = true;
      }
    }
    return true;
  }
  const std::string& received() const { return received_; }

 private:
  void Send(const std::string& bytes) {
    if (bytes.empty()) return;
    int n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                 : static_cast<int>(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    EXPECT_EQ(n, static_cast<int>(bytes.size()));
  }

  int fd_ = -1;
  SSL* ssl_ = nullptr;
  std::string drip_;
  size_t sent_ = 0;
  bool closed_ = false;
  std::string received_;
};

// A listening socket on a loopback port of its own, and connections to it
// accepted in this process, as cpp-httplib accepts them.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(fd_, 8), 0);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() {
    for (int fd : fds_) close(fd);
    close(fd_);
  }
  int port() const { return port_; }

  // Connects a client and accepts it; the client's end.
  int Connect() {
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fds_.push_back(client);
    fds_.push_back(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    return client;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fds_;
};

// True when the server's side of `client` ends within `wait`.
bool ClosedWithin(int client, std::chrono::milliseconds wait) {
  pollfd p{client, POLLIN, 0};
  char c;
  return poll(&p, 1, static_cast<int>(wait.count())) == 1 && recv(client, &c, 1, MSG_DONTWAIT) == 0;
}

// Two connections accepted before the guard was told of the first cannot
// be told apart and go unwatched; the connections after them are watched
// and held to the deadline again.
TEST(ConnectionGuardTest, ConnectionsItCouldNotTellApartLeaveTheNextOnesWatched) {
  Listener listener;
  ConnectionGuard guard(listener.port(), std::chrono::milliseconds(200));
  int first = listener.Connect();
  listener.Connect();
  EXPECT_EQ(guard.Accepted(), 0u);
  int next = listener.Connect();
  EXPECT_NE(guard.Accepted(), 0u);
  EXPECT_TRUE(ClosedWithin(next, std::chrono::seconds(10)));
  EXPECT_FALSE(ClosedWithin(first, std::chrono::milliseconds(0)));
}

// 40 peers that hold connections open without finishing a request, the
// way slow or careless clients do, against the afip-sim program. Each would
// hold a worker for as long as it likes, were it not for the deadline.
TEST(ConnectionsTest, SlowAndIdlePeersAreCutWhileOthersAreServed) {
  TempDir dir;
  SimProcess sim(dir.path() + "/state");
  ASSERT_FALSE(sim.fact("URL").empty());
  int port = std::stoi(sim.fact("URL").substr(sim.fact("URL").rfind(':') + 1));
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> tls(SSL_CTX_new(TLS_client_method()),
                                                        SSL_CTX_free);
  SSL_CTX_load_verify_locations(tls.get(), sim.fact("CA").c_str(), nullptr);
  SSL_CTX_set_verify(tls.get(), SSL_VERIFY_PEER, nullptr);

  const std::string head = "POST /wsremcarne/RemCarneService HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  struct Kind {
    const char* name;
    bool tls;
    std::string opening, drip;
    const char* received;  // all the simulator sends it before closing
  };
  const Kind kinds[] = {
      {"silent before its TLS handshake", false, "", "", ""},
      {"a header byte at a time", true, head.substr(0, 1),
       head.substr(1) + "X-Slow: " + std::string(200, 'a'), ""},
      {"a body byte at a time", true, head + "Content-Length: 5000\r\n\r\n<", std::string(200, 'a'),
       ""},
      {"idle after an answer", true, "GET /admin/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "",
       "OK\n"},
  };
  std::vector<std::unique_ptr<SlowPeer>> peers;
  std::vector<const Kind*> kind_of;
  for (const Kind& k : kinds) {
    for (int i = 0; i < 10; ++i) {
      peers.push_back(
          std::make_unique<SlowPeer>(port, k.tls ? tls.get() : nullptr, k.opening, k.drip));
      kind_of.push_back(&k);
    }
  }

  // Everyone else is served while all of them hang on.
  HttpReply probe = HttpPost(sim.fact("REC"), kDummyRequest, kDummyAction, sim.fact("CA"));
  EXPECT_EQ(FirstText(probe.body, "appserver"), "OK") << probe.curl_code;
  EXPECT_EQ(HttpGet(sim.fact("ADMIN") + "/health", sim.fact("CA")).body, "OK\n");
  for (size_t i = 0; i < peers.size(); ++i) {
    EXPECT_FALSE(peers[i]->Closed()) << kind_of[i]->name << ": let go before the probe";
  }

  // Then each is cut, dripping or not. The limit only keeps a broken
  // server from hanging the test.
  for (int second = 0; second < 60; ++second) {
    size_t open = 0;
    for (auto& p : peers) {
      p->Tick();
      if (!p->Closed()) ++open;
    }
    if (open == 0) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  for (size_t i = 0; i < peers.size(); ++i) {
    SCOPED_TRACE(kind_of[i]->name);
    EXPECT_TRUE(peers[i]->Closed());
    const std::string& got = peers[i]->received();
    size_t body = got.find("\r\n\r\n");
    EXPECT_EQ(body == std::string::npos ? got : got.substr(body + 4), kind_of[i]->received);
  }
  EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace afipsim
