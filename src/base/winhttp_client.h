// SPDX-License-Identifier: Apache-2.0
// HTTPS POST through WinHTTP, the Windows side of Env::HttpPost. One
// WinHTTP session lives as long as the client (one per Env, so one per
// run): later exchanges of a run with the same host reuse its kept-alive
// connection and the TLS session where the server allows it, but only for
// requests marked repeatable; any other request opens a connection of its
// own. The system's
// proxy settings and certificate store apply; HttpRequest::ca_file replaces
// the store with the CAs of that PEM file for this exchange, and the
// server's certificate is then verified once the connection is up and
// before the request is written (WINHTTP_CALLBACK_STATUS_SENDING_REQUEST);
// the body, which carries the credentials, goes only after a trusted
// verdict. A request is never sent twice: a failure on a kept connection is
// reported, not retried.
#ifndef VEXOREC_BASE_WINHTTP_CLIENT_H_
#define VEXOREC_BASE_WINHTTP_CLIENT_H_

#include <map>
#include <string>

#include "base/env.h"

namespace vexorec {

class WinHttpClient {
 public:
  WinHttpClient() = default;
  ~WinHttpClient();
  WinHttpClient(const WinHttpClient&) = delete;
  WinHttpClient& operator=(const WinHttpClient&) = delete;

  HttpResponse Post(const HttpRequest& request);

 private:
  // A new WinHTTP session with the system's proxy settings; nullptr when
  // WinHTTP cannot be had.
  static void* OpenSession();
  // The run's session, opened on the first exchange.
  void* Session();
  // The connection handle for scheme://host:port, opened once.
  void* Connection(const std::wstring& host, int port);

  void* session_ = nullptr;
  std::map<std::wstring, void*> connections_;
};

}  // namespace vexorec

#endif  // VEXOREC_BASE_WINHTTP_CLIENT_H_
