// SPDX-License-Identifier: Apache-2.0
// The file in which a run leaves its TLS sessions for the next run, in the
// user's private folder, sealed (base/sealed_file.h) so that only a file
// this user's runs wrote is ever imported. It holds each session as the HTTP client exported it
// (the salted hash of the peer it belongs to, the session with its master
// secret, its lifetime), bound to the certificate the run used: a digest of
// the certificate file's bytes, so that another certificate at the same
// name drops them. A digest of the whole content makes a damaged file read
// as no file.
#ifndef VEXOREC_BASE_TLS_SESSION_FILE_H_
#define VEXOREC_BASE_TLS_SESSION_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vexorec {

// One exported TLS session.
struct TlsSession {
  // The client's salted hash of the session's peer key (host, port and TLS
  // settings); the client offers the session to that peer only.
  std::string peer_hash;
  // The session as the client packs it.
  std::string data;
  // Seconds since the epoch after which the session is not offered.
  int64_t valid_until = 0;
};

// The binding of sessions to a certificate: the SHA-256 of its file's bytes.
std::string TlsSessionBinding(const std::string& certificate_bytes);

// The session file of the certificate whose file holds `certificate_bytes`
// in `folder` (the private folder, with its trailing separator): "vexorec_"
// + the binding in hexadecimal + "_prod.tls" (production) or "_test.tls".
std::string TlsSessionFilePath(const std::string& folder, const std::string& certificate_bytes,
                               bool production);

// The file's content for `sessions` bound to `binding`.
std::string EncodeTlsSessions(const std::string& binding, const std::vector<TlsSession>& sessions);

// The sessions of a file's content that are still valid at `now` (seconds
// since the epoch). Empty when the content is not a whole, undamaged session
// file (a foreign, truncated or corrupt one) or was made for another binding.
std::vector<TlsSession> DecodeTlsSessions(const std::string& content, const std::string& binding,
                                          int64_t now);

}  // namespace vexorec

#endif  // VEXOREC_BASE_TLS_SESSION_FILE_H_
