// SPDX-License-Identifier: Apache-2.0
#include "tls_profile.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include "tls_probe.h"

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

// Reads the group's parameters only; the server makes its own temporary keys from them. The caller
// owns the result, which is null when the text cannot be read.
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
  // Without this the client's order would win: the probe lists RSA key exchange first, so it would
  // get AES256-GCM-SHA384 instead of a DHE suite.
  SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE);
  // With automatic groups on, OpenSSL would choose a group by the strength of the certificate's
  // key and pass over the one set below.
  SSL_CTX_set_dh_auto(ctx, 0);
  EVP_PKEY* dh = Dh1024();
  if (dh == nullptr) return false;
  // On success the context owns the group; on failure it is still ours to free.
  if (!SSL_CTX_set0_tmp_dh_pkey(ctx, dh)) {
    EVP_PKEY_free(dh);
    return false;
  }
  return true;
}

// Words for the problem texts. A version without a name is given by its number: TLS 1.1, 0x0302,
// becomes "version 770".
std::string VersionName(int version) {
  switch (version) {
    case TLS1_3_VERSION:
      return "TLS 1.3";
    case TLS1_2_VERSION:
      return "TLS 1.2";
  }
  return "version " + std::to_string(version);
}

// What a client offering both DHE and RSA key exchange must get from a
// legacy profile: TLS 1.2, DHE by the server's choice, a 1024-bit group.
std::string DheProblem(SSL_CTX* ctx) {
  TlsProbeResult dhe = ProbeContext(ctx, ProbeOffer::kRsaThenDhe);
  if (!dhe.connected) {
    return "a client offering DHE and RSA key exchange cannot connect (" + dhe.error +
           "); this OpenSSL may lack the DHE suites";
  }
  // The version is checked before the key exchange because a TLS 1.3 suite reports NID_kx_any,
  // which the next check would wrongly blame on missing DHE suites.
  if (dhe.version != TLS1_2_VERSION) {
    return "TLS 1.2 only: the server settled on " + VersionName(dhe.version);
  }
  // A context left with "AES256-GCM-SHA384:AES128-SHA" connects but stops here, reported as
  // settled on AES256-GCM-SHA384 (RSA).
  if (dhe.key_exchange != NID_kx_dhe) {
    return "DHE key exchange preferred: the server settled on " + dhe.cipher + " (" +
           KeyExchangeName(dhe) + "); this OpenSSL may lack the DHE suites";
  }
  if (dhe.temp_key_type != EVP_PKEY_DH || dhe.temp_key_bits != 1024) {
    return "the 1024-bit DH group: the server's temporary key has " +
           std::to_string(dhe.temp_key_bits) + " bits";
  }
  return "";
}

// Gives the first problem found, or "" when there is none. rsa_served tells the two legacy
// profiles apart: a client offering RSA key exchange alone must get through when it is true and
// must fail when it is false.
std::string LegacyProblem(SSL_CTX* ctx, bool rsa_served) {
  if (std::string problem = DheProblem(ctx); !problem.empty()) return problem;
  if (ProbeContext(ctx, ProbeOffer::kTls13Only).connected) return "TLS 1.2 only: TLS 1.3 is served";
  TlsProbeResult rsa = ProbeContext(ctx, ProbeOffer::kRsaOnly);
  if (rsa_served && (!rsa.connected || rsa.key_exchange != NID_kx_rsa)) {
    // The brackets hold the suite when the handshake succeeded with another key exchange, and
    // OpenSSL's reason when it failed.
    return "RSA key exchange is not served (" + (rsa.connected ? rsa.cipher : rsa.error) + ")";
  }
  if (!rsa_served && rsa.connected) return "DHE alone: RSA key exchange is served";
  return "";
}

}  // namespace

// ParseTlsProfile compares against these names, so a new profile needs a case here and a place in
// that function's list. A value outside the enum gives "".
const char* TlsProfileName(TlsProfile profile) {
  switch (profile) {
    case TlsProfile::kModern:
      return "modern";
    case TlsProfile::kAfip:
      return "afip";
    case TlsProfile::kDheOnly:
      return "dhe-only";
  }
  return "";
}

std::string TlsProfileProblem(SSL_CTX* ctx, TlsProfile profile) {
  switch (profile) {
    case TlsProfile::kModern: {
      TlsProbeResult any = ProbeContext(ctx, ProbeOffer::kRsaThenDhe);
      // Either handshake is enough, and the second is tried only when the first fails. The reason
      // given below is the first one's.
      if (any.connected || ProbeContext(ctx, ProbeOffer::kTls13Only).connected) return "";
      return "no handshake succeeds (" + any.error + ")";
    }
    case TlsProfile::kAfip:
      return LegacyProblem(ctx, true);
    case TlsProfile::kDheOnly:
      return LegacyProblem(ctx, false);
  }
  return "unknown profile";
}

// The match is exact, case included, and *out is left untouched when no name fits.
bool ParseTlsProfile(const std::string& name, TlsProfile* out) {
  for (TlsProfile profile : {TlsProfile::kModern, TlsProfile::kAfip, TlsProfile::kDheOnly}) {
    if (name == TlsProfileName(profile)) {
      *out = profile;
      return true;
    }
  }
  return false;
}

bool ApplyTlsProfile(SSL_CTX* ctx, TlsProfile profile) {
  switch (profile) {
    case TlsProfile::kModern:
      // Nothing is set, so the context keeps what it had; this does not undo a legacy profile
      // applied to it earlier.
      return true;
    case TlsProfile::kAfip:
      // DHE comes first, the reverse of the probe's order, so a DHE result shows that the server's
      // preference decided.
      return ApplyLegacyTls12(ctx, std::string(kDheRsaSuites) + ":" + kRsaKeyExchangeSuites);
    case TlsProfile::kDheOnly:
      return ApplyLegacyTls12(ctx, kDheRsaSuites);
  }
  return false;
}

}  // namespace afipsim
