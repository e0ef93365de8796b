// SPDX-License-Identifier: Apache-2.0
// A TLS client of the simulator's own that tells what a server settles on:
// the protocol version, the suite, its key exchange and the server's
// temporary key. A served profile is checked with it when the server
// starts (in memory, against the server's own context) and by the tests
// (over a socket). It verifies nothing of the server's certificate and
// keeps its security level at 0: it must see a 1024-bit group where a
// server offers one.
#ifndef AFIPSIM_TLS_PROBE_H_
#define AFIPSIM_TLS_PROBE_H_

#include <openssl/ssl.h>

#include <string>

namespace afipsim {

// What the probe offers.
enum class ProbeOffer {
  // TLS 1.2 and 1.3; in TLS 1.2 the RSA key exchange suites first, then
  // DHE-RSA: a server that prefers DHE must pick it by its own order.
  kRsaThenDhe,
  // TLS 1.2 with RSA key exchange alone.
  kRsaOnly,
  // TLS 1.3 alone.
  kTls13Only,
};

struct TlsProbeResult {
  bool connected = false;
  // TLS1_2_VERSION, TLS1_3_VERSION...
  int version = 0;
  std::string cipher;
  // NID_kx_dhe, NID_kx_rsa, NID_kx_ecdhe, NID_kx_any (TLS 1.3).
  int key_exchange = NID_undef;
  // EVP_PKEY_DH, EVP_PKEY_EC, EVP_PKEY_X25519..., EVP_PKEY_NONE when the
  // key exchange has no temporary key (RSA).
  int temp_key_type = EVP_PKEY_NONE;
  int temp_key_bits = 0;
  // OpenSSL's reason when the handshake failed.
  std::string error;
};

// A handshake with a server made from `server` (its certificate, key and
// settings), through a pair of memory BIOs. The context's sessions cache
// keeps nothing of it.
TlsProbeResult ProbeContext(SSL_CTX* server, ProbeOffer offer);

// A handshake with the server at host:port.
TlsProbeResult ProbeServer(const std::string& host, int port, ProbeOffer offer);

// The key exchange of a probe's suite as a word: "DHE", "RSA", "ECDHE",
// "TLS 1.3" or "none".
std::string KeyExchangeName(const TlsProbeResult& probe);

}  // namespace afipsim

#endif  // AFIPSIM_TLS_PROBE_H_
