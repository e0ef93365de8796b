// SPDX-License-Identifier: Apache-2.0
#include "wsaa/cms_signer.h"

#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include "base/test_env.h"
#include "wsaa/test_pki.h"

namespace vexorec {
namespace {

const char kTra[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<loginTicketRequest version=\"1.0\">\r\n"
    "  <header>\r\n    <uniqueId>1417549073</uniqueId>\r\n  </header>\r\n"
    "  <service>wsremcarne</service>\r\n</loginTicketRequest>\r\n";

class CmsSignerTest : public ::testing::Test {
 protected:
  CmsSignerTest() : pki(SharedTestPki()) {
    env.WriteFile("cert.pem", pki.certificate_pem, 0600);
    env.WriteFile("key.pem", pki.key_pem, 0600);
  }
  // PEM files for a certificate that the CA issued for another key.
  void WriteCertificateWithKey(EVP_PKEY* key) {
    X509Ptr cert(X509_dup(pki.certificate.get()));
    X509_set_pubkey(cert.get(), key);
    X509_sign(cert.get(), pki.ca_key.get(), EVP_sha256());
    env.WriteFile("other.crt", CertificatePem(cert.get()), 0600);
    env.WriteFile("other.key", PrivateKeyPem(key), 0600);
  }

  TempDir dir;
  TestEnv env;
  const TestPki& pki;
};

TEST_F(CmsSignerTest, SignedDataCarriesTheRequestBytesOneSha1SignerAndTheCertificate) {
  std::string der;
  ASSERT_EQ(SignCms(kTra, "cert.pem", "key.pem", "", &der), SignResult::kSigned);
  env.WriteFile("ca.pem", pki.ca_pem, 0644);
  env.WriteFile("firmado.tmp", der, 0600);

  ProcessResult verify =
      env.RunProcess({OPENSSL_PROGRAM, "cms", "-verify", "-in", "firmado.tmp", "-inform", "DER",
                      "-CAfile", "ca.pem", "-out", "content.xml"},
                     "");
  ASSERT_EQ(verify.exit_code, 0) << verify.err;
  std::string content;
  ASSERT_TRUE(env.ReadFile("content.xml", &content));
  EXPECT_EQ(content, kTra);

  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(cms, nullptr);
  EXPECT_EQ(OBJ_obj2nid(CMS_get0_type(cms)), NID_pkcs7_signed);
  EXPECT_EQ(OBJ_obj2nid(CMS_get0_eContentType(cms)), NID_pkcs7_data);
  ASN1_OCTET_STRING** econtent = CMS_get0_content(cms);
  ASSERT_TRUE(econtent && *econtent);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*econtent)),
                        static_cast<size_t>(ASN1_STRING_length(*econtent))),
            kTra);
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
  ASSERT_EQ(sk_CMS_SignerInfo_num(signers), 1);
  X509_ALGOR* digest = nullptr;
  CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, 0), nullptr, nullptr, &digest, nullptr);
  const ASN1_OBJECT* digest_oid = nullptr;
  X509_ALGOR_get0(&digest_oid, nullptr, nullptr, digest);
  EXPECT_EQ(OBJ_obj2nid(digest_oid), NID_sha1);
  STACK_OF(X509)* certs = CMS_get1_certs(cms);
  ASSERT_EQ(sk_X509_num(certs), 1);
  EXPECT_EQ(X509_cmp(sk_X509_value(certs, 0), pki.certificate.get()), 0);
  sk_X509_pop_free(certs, X509_free);
  CMS_ContentInfo_free(cms);
}

TEST_F(CmsSignerTest, EachFailingStageHasItsCode) {
  EvpPkeyPtr other_key(EVP_EC_gen("P-256"));
  env.WriteFile("other-key.pem", PrivateKeyPem(other_key.get()), 0600);
  env.WriteFile("garbage.pem", "not a PEM file\n", 0600);
  // The right key, encrypted with a password the signer never has.
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PKCS8PrivateKey(bio, pki.key.get(), EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                const_cast<char*>("secreto"));
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  env.WriteFile("encrypted.pem", std::string(data, static_cast<size_t>(size)), 0600);
  BIO_free(bio);
  // A certificate whose key cannot sign with SHA-1.
  EvpPkeyPtr ed25519(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  WriteCertificateWithKey(ed25519.get());

  const struct {
    const char *cert, *key, *password;
    SignResult result;
  } cases[] = {
      {"missing.pem", "key.pem", "", SignResult::kCertificateUnreadable},
      {"cert.pem", "missing.pem", "", SignResult::kKeyUnreadable},
      {"cert.pem", "garbage.pem", "", SignResult::kNoPrivateKey},
      {"cert.pem", "encrypted.pem", "", SignResult::kNoPrivateKey},
      {"cert.pem", "encrypted.pem", "otra", SignResult::kNoPrivateKey},
      {"cert.pem", "other-key.pem", "", SignResult::kKeyMismatch},
      {"garbage.pem", "key.pem", "", SignResult::kKeyMismatch},
      {"other.crt", "other.key", "", SignResult::kNotSigned},
  };
  for (const auto& c : cases) {
    std::string der = "stale";
    EXPECT_EQ(SignCms(kTra, c.cert, c.key, c.password, &der), c.result) << c.cert << " " << c.key;
    EXPECT_EQ(der, "") << c.cert << " " << c.key;
  }
}

TEST_F(CmsSignerTest, AnEncryptedKeyOpensWithThePasswordAndAPlainOneWithAny) {
  env.WriteFile("encrypted.pem", PrivateKeyPem(pki.key.get(), "secreto"), 0600);
  const struct {
    const char *key, *password;
  } cases[] = {{"encrypted.pem", "secreto"}, {"key.pem", "secreto"}, {"key.pem", ""}};
  for (const auto& c : cases) {
    std::string der;
    EXPECT_EQ(SignCms(kTra, "cert.pem", c.key, c.password, &der), SignResult::kSigned)
        << c.key << " " << c.password;
  }
}

}  // namespace
}  // namespace vexorec
