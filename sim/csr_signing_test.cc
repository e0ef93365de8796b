// SPDX-License-Identifier: Apache-2.0
#include "csr_signing.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <utility>
#include <vector>

#include "pki.h"

namespace afipsim {
namespace {

using Subject = std::vector<std::pair<std::string, std::string>>;

// A PEM request for the subject, signed by an RSA key of `bits` (one key
// per size for the whole test: making keys is slow).
std::string Request(const Subject& subject, int bits = 2048) {
  // Both keys are made on the first call, whichever size it asks for, and live until the process
  // ends.
  static EvpPkeyPtr key2048 = GenerateRsaKey(2048);
  static EvpPkeyPtr key1024 = GenerateRsaKey(1024);
  // Any size other than 2048 selects the 1024-bit key.
  EVP_PKEY* key = bits == 2048 ? key2048.get() : key1024.get();
  X509_REQ* req = X509_REQ_new();
  X509_NAME* name = X509_REQ_get_subject_name(req);
  for (const auto& [field, value] : subject) {
    // The first -1 lets OpenSSL measure the value, the second appends the entry at the end, and 0
    // gives it a set of its own.
    X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
  }
  // The signature covers the public key, so the key must be set before signing.
  X509_REQ_set_pubkey(req, key);
  X509_REQ_sign(req, key, EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509_REQ(bio, req);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  // The bytes belong to the BIO, so they are copied before it is freed.
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  X509_REQ_free(req);
  return pem;
}

// The CUIT's last digit is its check digit; the "check digit" case changes just that 6 to a 7.
const Subject kGood = {
    {"C", "AR"}, {"O", "Frigorifico SA"}, {"CN", "planta"}, {"serialNumber", "CUIT 20123456786"}};

// A field that kGood lacks changes nothing, so this can alter entries but not add them.
Subject With(const std::string& field, const std::string& value) {
  Subject s = kGood;
  for (auto& entry : s) {
    if (entry.first == field) entry.second = value;
  }
  return s;
}

TEST(CsrRefusalTest, AcceptsOnlyTheSubjectAfipAccepts) {
  Subject extra = kGood;
  extra.push_back({"OU", "Sistemas"});
  Subject twice = kGood;
  twice.push_back({"CN", "otra"});
  Subject without_o = {kGood[0], kGood[2], kGood[3]};
  struct Case {
    const char* name;
    Subject subject;
    const char* refusal;
  } cases[] = {
      {"good", kGood, ""},
      {"country", With("C", "UY"), "the subject's country must be C=AR"},
      {"no organisation", without_o, "the subject lacks the organisation (O)"},
      {"empty alias", With("CN", ""), "the subject lacks the alias (CN)"},
      {"serial", With("serialNumber", "20123456786"),
       "the subject's serialNumber must be \"CUIT\", a blank and 11 digits"},
      {"check digit", With("serialNumber", "CUIT 20123456787"),
       "the CUIT 20123456787 of the subject has a wrong check digit"},
      {"extra entry", extra, "the subject holds OU, which AFIP does not accept"},
      {"twice", twice, "the subject holds CN more than once"},
  };
  // Each case departs from kGood in one point, so the expected message does not depend on the
  // order of the checks.
  for (const Case& c : cases) EXPECT_EQ(CsrRefusal(Request(c.subject)), c.refusal) << c.name;
  // A good subject with a short key shows that the key is judged by itself.
  EXPECT_EQ(CsrRefusal(Request(kGood, 1024)), "the request's key must be RSA of 2048 bits or more");
  EXPECT_EQ(CsrRefusal("garbage"), "not a PEM certificate request");
}

}  // namespace
}  // namespace afipsim
