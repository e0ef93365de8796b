// SPDX-License-Identifier: Apache-2.0
#include "tls_probe.h"

#include <openssl/bio.h>
#include <openssl/err.h>

#include <memory>

#include "tls_profile.h"

namespace afipsim {

namespace {

// Runs TLS handshakes as a client that accepts weak parameters, and reports what the other side
// settled on. Both probes build their client context from a ProbeOffer and end in Describe or
// Failed, so a result holds either the negotiated facts or a reason. ProbeContext plays client and
// server in one thread, handing bytes across a BIO pair; ProbeServer connects over a socket.
// OpenSSL's error queue is shared state: each probe clears it first, so that a reason read later
// belongs to this probe.
struct CtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using CtxPtr = std::unique_ptr<SSL_CTX, CtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;

// Takes the oldest queued error, the one nearest the cause, and drops the rest. The queue can be
// empty after a failure, as when the peer just closes the connection; the fixed text stands in
// then, so a failed probe's error is not blank.
std::string TakeOpenSslError() {
  unsigned long code = ERR_get_error();
  std::string text;
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text = buffer;
  }
  ERR_clear_error();
  return text.empty() ? "handshake failed" : text;
}

CtxPtr ProbeClientContext(ProbeOffer offer) {
  CtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return nullptr;
  SSL_CTX_set_security_level(ctx.get(), 0);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  bool ok = true;
  switch (offer) {
    // The cipher list rules TLS 1.2 only. With no maximum version set, TLS 1.3 is offered too,
    // with OpenSSL's default suites.
    case ProbeOffer::kRsaThenDhe:
      ok = SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) &&
           SSL_CTX_set_cipher_list(
               ctx.get(), (std::string(kRsaKeyExchangeSuites) + ":" + kDheRsaSuites).c_str());
      break;
    case ProbeOffer::kRsaOnly:
      ok = SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) &&
           SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION) &&
           SSL_CTX_set_cipher_list(ctx.get(), kRsaKeyExchangeSuites);
      break;
    case ProbeOffer::kTls13Only:
      ok = SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
      break;
  }
  // The caller finds the reason in OpenSSL's error queue, so nothing here clears it.
  if (!ok) return nullptr;
  return ctx;
}

TlsProbeResult Describe(SSL* client) {
  TlsProbeResult result;
  result.connected = true;
  result.version = SSL_version(client);
  const SSL_CIPHER* cipher = SSL_get_current_cipher(client);
  if (cipher != nullptr) {
    result.cipher = SSL_CIPHER_get_name(cipher);
    result.key_exchange = SSL_CIPHER_get_kx_nid(cipher);
  }
  // A suite with RSA key exchange has no temporary key: the call does not return 1 and the result
  // keeps EVP_PKEY_NONE and 0 bits. When there is a key, the call hands over a reference that must
  // be freed here.
  EVP_PKEY* key = nullptr;
  if (SSL_get_peer_tmp_key(client, &key) == 1 && key != nullptr) {
    result.temp_key_type = EVP_PKEY_get_base_id(key);
    result.temp_key_bits = EVP_PKEY_get_bits(key);
    EVP_PKEY_free(key);
  }
  return result;
}

TlsProbeResult Failed(const std::string& why) {
  TlsProbeResult result;
  result.error = why;
  return result;
}

}  // namespace

TlsProbeResult ProbeContext(SSL_CTX* server, ProbeOffer offer) {
  ERR_clear_error();
  CtxPtr client_ctx = ProbeClientContext(offer);
  if (!client_ctx) return Failed("the probe's own settings: " + TakeOpenSslError());
  SslPtr client(SSL_new(client_ctx.get()));
  SslPtr served(SSL_new(server));
  BIO* client_bio = nullptr;
  BIO* server_bio = nullptr;
  // The pair is created only once both SSL objects exist, so this early return has no BIO to free.
  // Size 0 asks for OpenSSL's default buffer size.
  if (!client || !served || BIO_new_bio_pair(&client_bio, 0, &server_bio, 0) != 1) {
    return Failed(TakeOpenSslError());
  }
  // Each SSL now owns its half of the pair and frees it. The same BIO for reading and writing
  // counts as one reference.
  SSL_set_bio(client.get(), client_bio, client_bio);
  SSL_set_bio(served.get(), server_bio, server_bio);
  SSL_set_connect_state(client.get());
  SSL_set_accept_state(served.get());
  // Nothing of the probe stays in the server's cache of sessions.
  long cache_mode = SSL_CTX_get_session_cache_mode(server);
  // This changes the caller's context, not a copy, so the old mode must be put back on every path
  // after this point. The ticket option below is set on this one SSL and needs no restoring.
  SSL_CTX_set_session_cache_mode(server, SSL_SESS_CACHE_OFF);
  SSL_set_options(served.get(), SSL_OP_NO_TICKET);
  bool client_done = false, server_done = false, failed = false;
  // The sides take turns, since neither can block waiting for the other. In a full TLS 1.2
  // handshake whose flights fit the buffers, round 0 carries the hellos, the server finishes in
  // round 1 and the client in round 2. The bound of 64 ends an exchange that stalls without an
  // error.
  for (int round = 0; round < 64 && !(client_done && server_done) && !failed; ++round) {
    for (auto [ssl, done] : {std::pair{client.get(), &client_done}, {served.get(), &server_done}}) {
      if (*done) continue;
      int rc = SSL_do_handshake(ssl);
      if (rc == 1) {
        *done = true;
      } else {
        int why = SSL_get_error(ssl, rc);
        // Wanting to read or write only means that the other side must move first; anything else
        // ends the probe after this round.
        if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) failed = true;
      }
    }
  }
  SSL_CTX_set_session_cache_mode(server, cache_mode);
  if (!client_done || !server_done) return Failed(TakeOpenSslError());
  // Described from the client's end, where the peer's temporary key is the server's.
  return Describe(client.get());
}

TlsProbeResult ProbeServer(const std::string& host, int port, ProbeOffer offer) {
  ERR_clear_error();
  CtxPtr client_ctx = ProbeClientContext(offer);
  if (!client_ctx) return Failed("the probe's own settings: " + TakeOpenSslError());
  BIO* connection = BIO_new_connect((host + ":" + std::to_string(port)).c_str());
  if (connection == nullptr || BIO_do_connect(connection) != 1) {
    // Until SSL_set_bio takes the connection over, each early return must free it; BIO_free_all
    // accepts null.
    BIO_free_all(connection);
    return Failed("cannot connect to " + host + ":" + std::to_string(port));
  }
  SslPtr client(SSL_new(client_ctx.get()));
  if (!client) {
    BIO_free_all(connection);
    return Failed(TakeOpenSslError());
  }
  SSL_set_bio(client.get(), connection, connection);
  if (SSL_connect(client.get()) != 1) return Failed(TakeOpenSslError());
  TlsProbeResult result = Describe(client.get());
  SSL_shutdown(client.get());
  return result;
}

std::string KeyExchangeName(const TlsProbeResult& probe) {
  switch (probe.key_exchange) {
    case NID_kx_dhe:
      return "DHE";
    case NID_kx_rsa:
      return "RSA";
    case NID_kx_ecdhe:
      return "ECDHE";
    // TLS 1.3 suites name no key exchange, so OpenSSL reports this NID for them.
    case NID_kx_any:
      return "TLS 1.3";
  }
  return "none";
}

}  // namespace afipsim
