// HTTPS POST through libcurl on OpenSSL, the Linux side of Env::HttpPost.
// libcurl is the static, minimal build of scripts/linux-libs, linked into
// the program. One easy handle lives as long as the client (one per Env, so
// one per run): what it keeps from one exchange to the next is its TLS
// session cache, so later connections to a host resume the first one's
// session, and its cache of open connections, which only requests marked
// repeatable use. Peer and host verification are always on;
// HttpRequest::ca_file replaces the system's trusted CAs.
//
// The TLS policy is the client's own, whatever OpenSSL's configuration
// says: TLS 1.2 or 1.3 at security level 2; for TLS 1.2, ECDHE and plain
// RSA key exchange with AES-GCM, ChaCha20 or AES-CBC, and no finite-field
// DHE (as current browsers), so that a server that prefers DHE with a
// 1024-bit group, as AFIP's do, settles on a suite the security level
// accepts.
#ifndef VEXOREC_BASE_CURL_CLIENT_H_
#define VEXOREC_BASE_CURL_CLIENT_H_

#include "base/env.h"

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

 private:
  // Makes the easy handle at the first use. False, with `error` set, when
  // libcurl cannot give it.
  bool Ready(std::string* error);

  void* curl_ = nullptr;  // CURL*
};

}  // namespace vexorec

#endif  // VEXOREC_BASE_CURL_CLIENT_H_
