// SPDX-License-Identifier: Apache-2.0
#include "tls_probe.h"

#include <gtest/gtest.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "test_harness.h"

namespace afipsim {
namespace {

// Each profile as a client of our own sees it over the socket: what it
// settles on when offered RSA key exchange first and DHE after, and whether
// RSA key exchange alone or TLS 1.3 alone is served. AFIP's own servers
// answer the first with DHE-RSA over a 1024-bit group.
TEST(ServedTlsProfileTest, IsTheProfileAsNamed) {
  struct Case {
    TlsProfile profile;
    int version;
    int key_exchange;
    int temp_key_type;
    int temp_key_bits;
    bool rsa_alone_served;
    bool tls13_served;
  };
  const Case cases[] = {
      {TlsProfile::kAfip, TLS1_2_VERSION, NID_kx_dhe, EVP_PKEY_DH, 1024, true, false},
      {TlsProfile::kDheOnly, TLS1_2_VERSION, NID_kx_dhe, EVP_PKEY_DH, 1024, false, false},
      {TlsProfile::kModern, TLS1_3_VERSION, NID_kx_any, EVP_PKEY_X25519, 253, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TlsProfileName(c.profile));
    ServerOptions options;
    options.tls_profile = c.profile;
    SimHarness h(options);
    const int port = h.sim().port();

    TlsProbeResult offered = ProbeServer("127.0.0.1", port, ProbeOffer::kRsaThenDhe);
    ASSERT_TRUE(offered.connected) << offered.error;
    EXPECT_EQ(offered.version, c.version);
    EXPECT_EQ(offered.key_exchange, c.key_exchange) << offered.cipher;
    EXPECT_EQ(offered.temp_key_type, c.temp_key_type);
    EXPECT_EQ(offered.temp_key_bits, c.temp_key_bits);
    if (c.key_exchange == NID_kx_dhe) {
      EXPECT_EQ(offered.cipher, "DHE-RSA-AES256-GCM-SHA384");
    }

    TlsProbeResult rsa = ProbeServer("127.0.0.1", port, ProbeOffer::kRsaOnly);
    EXPECT_EQ(rsa.connected, c.rsa_alone_served) << rsa.error;
    if (rsa.connected) {
      EXPECT_EQ(rsa.key_exchange, NID_kx_rsa);
    }
    EXPECT_EQ(ProbeServer("127.0.0.1", port, ProbeOffer::kTls13Only).connected, c.tls13_served);
  }
}

// A context that lacks what a profile names is refused in words, as a
// host's cut-down OpenSSL would leave it: the DHE suites gone, or the RSA
// key exchange suites gone.
TEST(TlsProfileCheckTest, NamesWhatIsMissing) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  ASSERT_NE(ctx, nullptr);
  // A self-signed RSA certificate: the probe verifies nothing.
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  ASSERT_TRUE(key != nullptr && cert != nullptr);
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("probe"), -1, -1, 0);
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  X509_set_pubkey(cert, key);
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  ASSERT_EQ(SSL_CTX_use_certificate(ctx, cert), 1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey(ctx, key), 1);
  X509_free(cert);
  EVP_PKEY_free(key);
  ASSERT_TRUE(ApplyTlsProfile(ctx, TlsProfile::kAfip));
  EXPECT_EQ(TlsProfileProblem(ctx, TlsProfile::kAfip), "");

  ASSERT_EQ(SSL_CTX_set_cipher_list(ctx, "AES256-GCM-SHA384:AES128-SHA"), 1);
  EXPECT_NE(TlsProfileProblem(ctx, TlsProfile::kAfip).find("DHE key exchange preferred"),
            std::string::npos);
  ASSERT_EQ(SSL_CTX_set_cipher_list(ctx, "DHE-RSA-AES128-SHA"), 1);
  EXPECT_EQ(TlsProfileProblem(ctx, TlsProfile::kDheOnly), "");
  EXPECT_NE(TlsProfileProblem(ctx, TlsProfile::kAfip).find("RSA key exchange is not served"),
            std::string::npos);
  SSL_CTX_set_max_proto_version(ctx, 0);
  EXPECT_EQ(TlsProfileProblem(ctx, TlsProfile::kDheOnly),
            "TLS 1.2 only: the server settled on TLS 1.3");
  SSL_CTX_free(ctx);
}

}  // namespace
}  // namespace afipsim
