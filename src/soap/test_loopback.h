// SPDX-License-Identifier: Apache-2.0
// A one-connection HTTP server on 127.0.0.1 for tests of the real HTTP
// client: it answers with canned bytes, hangs up at once, or stays silent.
#ifndef VEXOREC_SOAP_TEST_LOOPBACK_H_
#define VEXOREC_SOAP_TEST_LOOPBACK_H_

#include <openssl/ssl.h>

#include <string>
#include <thread>

namespace vexorec {

// A loopback port on which nothing listens (connections are refused).
int ClosedLoopbackPort();

class LoopbackServer {
 public:
  enum class Mode {
    kReply,   // reads the request, writes the reply bytes, closes
    kHangUp,  // accepts and closes without reading or answering
    kSilent,  // reads the request and never answers until destroyed
  };
  // With a certificate and key the server speaks TLS (https) with them.
  LoopbackServer(Mode mode, std::string reply = "", X509* tls_certificate = nullptr,
                 EVP_PKEY* tls_key = nullptr);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path ("https" with TLS).
  std::string Url(const std::string& path) const;
  // The bytes of the request received (head and body); waits for the
  // exchange to end.
  const std::string& Request();

 private:
  void Serve();

  Mode mode_;
  std::string reply_;
  SSL_CTX* tls_ = nullptr;
  std::string request_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
};

// A raw HTTP/1.1 answer with the status line, a Content-Type and the body.
std::string HttpReply(int status, const std::string& content_type, const std::string& body);

}  // namespace vexorec

#endif  // VEXOREC_SOAP_TEST_LOOPBACK_H_
