// SPDX-License-Identifier: Apache-2.0
// The TLS a simulated server speaks. AFIP's own servers speak TLS 1.2 only
// and, given the choice, pick a finite-field Diffie-Hellman key exchange
// with a 1024-bit group, which OpenSSL 3 clients at their default security
// level refuse ("dh key too small"); they also offer plain RSA key
// exchange. The simulator can speak like that, like a current server, or
// like an old front that offers the 1024-bit group alone.
#ifndef AFIPSIM_TLS_PROFILE_H_
#define AFIPSIM_TLS_PROFILE_H_

#include <openssl/ssl.h>

#include <string>

namespace afipsim {

enum class TlsProfile {
  // OpenSSL's defaults: TLS 1.2 and 1.3, ECDHE first.
  kModern,
  // AFIP's: TLS 1.2 only; DHE-RSA with a 1024-bit group preferred by the
  // server, then AES-GCM and AES-CBC suites with RSA key exchange.
  kAfip,
  // TLS 1.2 with DHE-RSA over a 1024-bit group and nothing else: a server
  // that a client keeping its security level cannot talk to.
  kDheOnly,
};

// The TLS 1.2 suites of AFIP's servers, in their order: DHE-RSA, then
// RSA key exchange. The probe (tls_probe.h) offers the same ones.
inline constexpr char kDheRsaSuites[] =
    "DHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-SHA:DHE-RSA-AES128-SHA";
inline constexpr char kRsaKeyExchangeSuites[] =
    "AES256-GCM-SHA384:AES128-GCM-SHA256:AES256-SHA:AES128-SHA";

// "modern", "afip" or "dhe-only"; false for any other name.
bool ParseTlsProfile(const std::string& name, TlsProfile* out);

// Sets the protocol versions, suites, preference order and Diffie-Hellman
// group of `profile` on a server context. False when OpenSSL refuses them.
bool ApplyTlsProfile(SSL_CTX* ctx, TlsProfile profile);

// Checks with handshakes in memory that a server context holding its
// certificate and key serves `profile` as named: for "afip" and
// "dhe-only", TLS 1.2 alone and DHE-RSA over a 1024-bit group chosen by
// the server's own preference, with RSA key exchange also served by
// "afip" and refused by "dhe-only"; for "modern", a handshake. "" when it
// does; else what is missing, in words. An OpenSSL that lacks a suite
// accepts a cipher list that names others, so only a handshake tells.
std::string TlsProfileProblem(SSL_CTX* ctx, TlsProfile profile);

// "modern", "afip" or "dhe-only".
const char* TlsProfileName(TlsProfile profile);

}  // namespace afipsim

#endif  // AFIPSIM_TLS_PROFILE_H_
