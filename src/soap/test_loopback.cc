// SPDX-License-Identifier: Apache-2.0
#include "soap/test_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace vexorec {

namespace {

int ListenOnLoopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The address is bound with port 0, so the system picks a free port; getsockname then tells
  // which one it was.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("loopback listener");
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// Waits for `fd` to be readable or for the stop pipe; false on stop.
bool WaitReadable(int fd, int stop_fd) {
  pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  for (;;) {
    // A failed poll, for example one interrupted by a signal, is simply tried again.
    if (poll(p, 2, -1) < 0) continue;
    // Stop is tested first, so it wins when both descriptors are ready.
    if (p[1].revents) return false;
    // Any event counts, a hang-up included: true means that a read will not block, not that bytes
    // are there.
    if (p[0].revents) return true;
  }
}

// Reads from the plain or the TLS connection; <= 0 at the end.
ssize_t Receive(int fd, SSL* ssl, char* buf, size_t size) {
  if (ssl) return SSL_read(ssl, buf, static_cast<int>(size));
  return read(fd, buf, size);
}

// Reads head and Content-Length body of one request.
std::string ReadRequest(int fd, SSL* ssl, int stop_fd) {
  std::string data;
  char buf[4096];
  for (;;) {
    size_t head_end = data.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      size_t length = 0;
      size_t pos = data.find("Content-Length:");
      // The name counts only inside the head, not in the body. 15 is the length of
      // "Content-Length:", and strtoul skips the blank after it. Without the header the length is
      // 0 and the request ends with its head.
      if (pos != std::string::npos && pos < head_end) length = std::strtoul(&data[pos + 15], 0, 10);
      if (data.size() >= head_end + 4 + length) return data;
    }
    // TLS may have decrypted more bytes than the last read took. Those no longer show on the
    // socket, so polling for them could wait forever.
    if (!(ssl && SSL_pending(ssl) > 0) && !WaitReadable(fd, stop_fd)) return data;
    ssize_t n = Receive(fd, ssl, buf, sizeof buf);
    if (n <= 0) return data;
    data.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

// The port was just free, and closing the listener leaves nobody to accept on it.
int ClosedLoopbackPort() {
  int port = 0;
  close(ListenOnLoopback(&port));
  return port;
}

std::string HttpReply(int status, const std::string& content_type, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

LoopbackServer::LoopbackServer(Mode mode, std::string reply, X509* tls_certificate,
                               EVP_PKEY* tls_key)
    : mode_(mode), reply_(std::move(reply)) {
  if (tls_certificate && tls_key) {
    tls_ = SSL_CTX_new(TLS_server_method());
    if (!tls_ || SSL_CTX_use_certificate(tls_, tls_certificate) != 1 ||
        SSL_CTX_use_PrivateKey(tls_, tls_key) != 1) {
      throw std::runtime_error("loopback TLS");
    }
  }
  listen_fd_ = ListenOnLoopback(&port_);
  if (pipe(stop_pipe_) != 0) throw std::runtime_error("pipe");
  // Started last, because Serve uses the listener, the pipe and the TLS context at once.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  // The byte is not read by anyone, so the pipe stays readable and later waits in Serve also end
  // at once.
  if (write(stop_pipe_[1], "x", 1) < 0) {
  }
  // Request may have joined already. The join must come before the closes below, as the thread
  // still uses these descriptors.
  if (thread_.joinable()) thread_.join();
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
  close(listen_fd_);
  SSL_CTX_free(tls_);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_) + path;
}

// Call it after the client has made its exchange: with no client the thread is still waiting for
// one, and the join does not return.
const std::string& LoopbackServer::Request() {
  if (thread_.joinable()) thread_.join();
  return request_;
}

void LoopbackServer::Serve() {
  // A reply to a client that has gone (one that refused the server's
  // certificate after the handshake) fails with EPIPE instead of killing
  // the test.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  if (!WaitReadable(listen_fd_, stop_pipe_[0])) return;
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  SSL* ssl = nullptr;
  // When hanging up, the handshake is skipped too, so a TLS client sees the connection close in
  // the middle of it.
  if (tls_ && mode_ != Mode::kHangUp) {
    ssl = SSL_new(tls_);
    SSL_set_fd(ssl, fd);
    // Changing the mode skips both the reading and the reply below.
    if (SSL_accept(ssl) != 1) mode_ = Mode::kHangUp;  // the client refused us
  }
  if (mode_ != Mode::kHangUp) request_ = ReadRequest(fd, ssl, stop_pipe_[0]);
  if (mode_ == Mode::kReply) {
    size_t sent = 0;
    // One write may take only part of the reply, so it goes on from sent until all is out or the
    // client is gone.
    while (sent < reply_.size()) {
      ssize_t n = ssl ? SSL_write(ssl, reply_.data() + sent, static_cast<int>(reply_.size() - sent))
                      : write(fd, reply_.data() + sent, reply_.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    if (ssl) SSL_shutdown(ssl);
  } else if (mode_ == Mode::kSilent) {
    // Hold the connection until the test is over or the client hangs up.
    char c;
    // Bytes that still arrive are dropped; a read of 0 means the client closed.
    while (WaitReadable(fd, stop_pipe_[0]) && read(fd, &c, 1) > 0) {
    }
  }
  SSL_free(ssl);
  close(fd);
}

}  // namespace vexorec
