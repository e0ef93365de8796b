// SPDX-License-Identifier: Apache-2.0
// HTTPS POST through libcurl on OpenSSL, the Linux side of Env::HttpPost.
// libcurl is the static, minimal build of scripts/linux-libs, linked into
// the program. One easy handle lives as long as the client (one per Env, so
// one per run): what it keeps from one exchange to the next is its cache of
// open connections, which only requests marked repeatable use, and the TLS
// session cache of a share of its own, so later connections to a host
// resume the first one's session. That cache can be exported at the end of
// a run and imported at the start of the next (Env::UseTlsSessionFile):
// libcurl then offers each session only to the peer it came from (host,
// port and TLS settings, by a salted hash) and not past its lifetime. Peer
// and host verification are always on; HttpRequest::ca_file replaces the
// system's trusted CAs.
//
// The TLS policy is the client's own, whatever OpenSSL's configuration
// says: TLS 1.2 or 1.3 at security level 2; for TLS 1.2, ECDHE and plain
// RSA key exchange with AES-GCM, ChaCha20 or AES-CBC, and no finite-field
// DHE (as current browsers), so that a server that prefers DHE with a
// 1024-bit group, as AFIP's do, settles on a suite the security level
// accepts.
#ifndef VEXOREC_BASE_CURL_CLIENT_H_
#define VEXOREC_BASE_CURL_CLIENT_H_

#include <vector>

#include "base/env.h"
#include "base/tls_session_file.h"

namespace vexorec {

// The OpenSSL cipher list of the client's TLS 1.2 suites, security level
// included.
extern const char kClientTls12Suites[];

class CurlClient {
 public:
  CurlClient() = default;
  ~CurlClient();
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  HttpResponse Post(const HttpRequest& request);

  // Adds exported sessions to the session cache; libcurl refuses (and this
  // skips) any it cannot read back.
  void ImportSessions(const std::vector<TlsSession>& sessions);
  // Every session the cache holds now (made or imported, not past its
  // lifetime), with its peer's salted hash.
  std::vector<TlsSession> ExportSessions();
  // The number of exchanges made so far.
  int exchanges() const { return exchanges_; }
  // Closes the connections kept open, each with a TLS close_notify: a
  // server that sees a connection end without one may drop its session.
  // The session cache stays; a later exchange opens a new connection.
  void CloseConnections();

 private:
  // Makes the easy handle and the share of its session cache at the first
  // use. False, with `error` set, when libcurl cannot give them.
  bool Ready(std::string* error);

  void* curl_ = nullptr;   // CURL*
  void* share_ = nullptr;  // CURLSH*
  int exchanges_ = 0;
};

}  // namespace vexorec

#endif  // VEXOREC_BASE_CURL_CLIENT_H_
