// SPDX-License-Identifier: Apache-2.0
#include "tls_profile.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

namespace afipsim {

namespace {

// A fixed 1024-bit group, as AFIP's servers use one: generating one at
// start-up would take seconds.
constexpr char kDh1024Pem[] =
    "-----BEGIN DH PARAMETERS-----\n"
    "MIGHAoGBANmT2pDP/WDntXUno/tblXTlh/pV4+62Sms5GwddB1tj5egOb7sxmj+G\n"
    "VuellKdTmBB+bEj/6oB7vTVwOo06GGa8Q6QfD0ZYSXHafldPNfigECjIkzOG7NvE\n"
    "Dhf9Jf5bcdQFm+6Iyn2uLXspjhdWTtjyM1p2ox+bcvv4TISNRAQvAgEC\n"
    "-----END DH PARAMETERS-----\n";

constexpr char kDheSuites[] =
    "DHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-SHA:DHE-RSA-AES128-SHA";
constexpr char kRsaSuites[] = "AES256-GCM-SHA384:AES128-GCM-SHA256:AES256-SHA:AES128-SHA";

EVP_PKEY* Dh1024() {
  BIO* bio = BIO_new_mem_buf(kDh1024Pem, -1);
  if (bio == nullptr) return nullptr;
  EVP_PKEY* params = PEM_read_bio_Parameters(bio, nullptr);
  BIO_free(bio);
  return params;
}

// TLS 1.2 only, the server's order of `suites`, the 1024-bit group. The
// security level goes down to 1 on this context alone: at 2 OpenSSL itself
// refuses to serve a group under 2048 bits.
bool ApplyLegacyTls12(SSL_CTX* ctx, const std::string& suites) {
  SSL_CTX_set_security_level(ctx, 1);
  if (!SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) ||
      !SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION) ||
      !SSL_CTX_set_cipher_list(ctx, suites.c_str())) {
    return false;
  }
  SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_dh_auto(ctx, 0);
  EVP_PKEY* dh = Dh1024();
  if (dh == nullptr) return false;
  if (!SSL_CTX_set0_tmp_dh_pkey(ctx, dh)) {
    EVP_PKEY_free(dh);
    return false;
  }
  return true;
}

}  // namespace

bool ParseTlsProfile(const std::string& name, TlsProfile* out) {
  if (name == "modern") {
    *out = TlsProfile::kModern;
  } else if (name == "afip") {
    *out = TlsProfile::kAfip;
  } else if (name == "dhe-only") {
    *out = TlsProfile::kDheOnly;
  } else {
    return false;
  }
  return true;
}

bool ApplyTlsProfile(SSL_CTX* ctx, TlsProfile profile) {
  switch (profile) {
    case TlsProfile::kModern:
      return true;
    case TlsProfile::kAfip:
      return ApplyLegacyTls12(ctx, std::string(kDheSuites) + ":" + kRsaSuites);
    case TlsProfile::kDheOnly:
      return ApplyLegacyTls12(ctx, kDheSuites);
  }
  return false;
}

}  // namespace afipsim
