// SPDX-License-Identifier: Apache-2.0
#include "cert/material.h"

#include <gtest/gtest.h>
#include <openssl/pkcs12.h>

#include "wsaa/test_pki.h"

namespace vexorec {
namespace {

// Checks the key, request, PKCS#12 and subject-text helpers against real OpenSSL objects. One key
// and its request are generated for the whole suite, since making an RSA 2048 key is costly, and
// the tests only read those two strings. That key also serves as the stranger to the shared test
// PKI, whose own key and certificate belong together. The helpers are run against each other: what
// MakeKeyAndRequest writes goes back through ReadRequest and ReadPrivateKey, and what JoinPkcs12
// builds goes through ParsePkcs12.
class MaterialTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(MakeKeyAndRequest({"20123456786", "Frigorifico Demo SA", "frigorifico"}, "clave",
                                  &key_pem_, &request_pem_));
  }
  static std::string key_pem_, request_pem_;
};
std::string MaterialTest::key_pem_;
std::string MaterialTest::request_pem_;

TEST_F(MaterialTest, RequestHasExactlyTheSubjectAfipAsksFor) {
  X509ReqPtr req = ReadRequest(request_pem_);
  ASSERT_TRUE(req);
  EXPECT_EQ(NameText(X509_REQ_get_subject_name(req.get())),
            "C=AR, O=Frigorifico Demo SA, CN=frigorifico, serialNumber=CUIT 20123456786");
  // Verified with the public key the request itself carries, which shows that it was signed with
  // the matching private key.
  EXPECT_EQ(X509_REQ_verify(req.get(), X509_REQ_get0_pubkey(req.get())), 1);
  EXPECT_EQ(EVP_PKEY_get_bits(X509_REQ_get0_pubkey(req.get())), 2048);
}

TEST_F(MaterialTest, KeyOpensOnlyWithItsPassword) {
  EXPECT_TRUE(KeyNeedsPassword(key_pem_));
  // An encrypted block is headed "BEGIN ENCRYPTED PRIVATE KEY", which does not contain this text,
  // so a match would mean that the key was written in the clear.
  EXPECT_EQ(key_pem_.find("BEGIN PRIVATE KEY"), std::string::npos);
  EXPECT_FALSE(ReadPrivateKey(key_pem_, "otra"));
  EXPECT_FALSE(ReadPrivateKey(key_pem_, ""));
  EXPECT_TRUE(ReadPrivateKey(key_pem_, "clave"));
}

TEST_F(MaterialTest, KindOfEachFile) {
  const TestPki& pki = SharedTestPki();
  EXPECT_EQ(KindOf(request_pem_), FileKind::kRequest);
  EXPECT_EQ(KindOf(key_pem_), FileKind::kPrivateKey);
  EXPECT_EQ(KindOf(pki.certificate_pem), FileKind::kCertificate);
  EXPECT_EQ(KindOf(MakePkcs12(pki, "clave")), FileKind::kPkcs12);
  // The words do not count: with neither PEM armour nor a DER structure the content has no kind.
  EXPECT_EQ(KindOf("not a certificate"), FileKind::kUnknown);
}

TEST_F(MaterialTest, JoinsOnlyAKeyWithItsOwnCertificate) {
  const TestPki& pki = SharedTestPki();
  EvpPkeyPtr other_key = ReadPrivateKey(key_pem_, "clave");
  EXPECT_FALSE(KeyMatches(pki.certificate.get(), other_key.get()));
  EXPECT_EQ(JoinPkcs12(other_key.get(), pki.certificate.get(), "clave", "alias"), "");

  std::string der = JoinPkcs12(pki.key.get(), pki.certificate.get(), "clave", "alias");
  Pkcs12Contents contents;
  ASSERT_EQ(ParsePkcs12(der, "clave", &contents), Pkcs12Status::kOk);
  EXPECT_TRUE(KeyMatches(contents.certificate.get(), contents.key.get()));
  EXPECT_EQ(ParsePkcs12(der, "otra", &contents), Pkcs12Status::kBadPassword);

  // The MAC is as hard to guess as the key's encryption.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(der.data());
  // d2i_PKCS12 moves the pointer it is given past what it parsed, so it gets `bytes` and not the
  // string's own pointer. The result is owned here until PKCS12_free.
  PKCS12* p12 = d2i_PKCS12(nullptr, &bytes, static_cast<long>(der.size()));
  ASSERT_NE(p12, nullptr);
  const ASN1_INTEGER* mac_iterations = nullptr;
  PKCS12_get0_mac(nullptr, nullptr, nullptr, &mac_iterations, p12);
  // The iteration count is an optional field whose default is 1, so a null pointer counts as 1.
  // The pointer belongs to p12 and must be read before p12 is freed.
  EXPECT_EQ(mac_iterations == nullptr ? 1 : ASN1_INTEGER_get(mac_iterations), PKCS12_DEFAULT_ITER);
  PKCS12_free(p12);
}

TEST_F(MaterialTest, NameTextEscapesValuesAndKeepsUtf8) {
  struct Case {
    std::string organization;
    std::string shown;
  } cases[] = {
      {"Frigor\xC3\xAD"
       "fico Demo SA",
       "Frigor\xC3\xAD"
       "fico Demo SA"},
      {"Demo, \"SA\"", "Demo\\, \\\"SA\\\""},
      {"A+B <x>;\\", "A\\+B \\<x\\>\\;\\\\"},
      {"#1 ", "\\#1\\ "},
      {"Demo\nCN=otro", "Demo\\0ACN=otro"},
      {"\x1B[31mrojo", "\\1B[31mrojo"},
      {"caf\xE9 SA", "caf\\E9 SA"},
  };
  for (const Case& c : cases) {
    X509_NAME* name = X509_NAME_new();
    // The value's bytes as they are, whether UTF-8 or not.
    for (const auto& [field, value] : {std::pair<const char*, std::string>{"C", "AR"},
                                       {"O", c.organization},
                                       {"serialNumber", "CUIT 20123456786"}}) {
      // A V_ASN1 type stores the bytes unconverted, which lets the lone \xE9 into the name.
      // Position -1 with set 0 appends each entry as its own component, so the loop's order is the
      // order NameText must show.
      ASSERT_EQ(X509_NAME_add_entry_by_txt(name, field, V_ASN1_UTF8STRING,
                                           reinterpret_cast<const unsigned char*>(value.data()),
                                           static_cast<int>(value.size()), -1, 0),
                1);
    }
    EXPECT_EQ(NameText(name), "C=AR, O=" + c.shown + ", serialNumber=CUIT 20123456786");
    X509_NAME_free(name);
  }
}

}  // namespace
}  // namespace vexorec
