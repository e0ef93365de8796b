// SPDX-License-Identifier: Apache-2.0
#include "wsaa/certificate_cuit.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>

#include "wsaa/openssl_util.h"

namespace vexorec {

namespace {

// The bags of one safe of a PKCS#12 file, decrypted with the password when
// the safe is encrypted (an empty password is tried both ways tools write
// it); nullptr when it cannot be read.
STACK_OF(PKCS12_SAFEBAG) * SafeBags(PKCS7* safe, const std::string& password) {
  if (PKCS7_type_is_data(safe)) return PKCS12_unpack_p7data(safe);
  if (!PKCS7_type_is_encrypted(safe)) return nullptr;
  STACK_OF(PKCS12_SAFEBAG)* bags =
      PKCS12_unpack_p7encdata(safe, password.c_str(), static_cast<int>(password.size()));
  if (!bags && password.empty()) bags = PKCS12_unpack_p7encdata(safe, nullptr, 0);
  return bags;
}

// The user's certificate in a PKCS#12 file: the one bound to the key by a
// local key id, else the first; nullptr when a safe cannot be decrypted or
// the file holds no certificate. The CUIT needs no key, so a file exported
// without one still names its issuer. Only the certificate safes are decrypted, and
// neither the key nor the integrity MAC is (each costs a key derivation of
// thousands of rounds, and this runs at the start of every run); a wrong
// password fails the certificate safe's decryption all the same, and sets
// `*refused`.
X509Ptr ReadUserCertificate(const std::string& der, const std::string& password, bool* refused) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
  if (!p12) return nullptr;
  X509Ptr chosen;
  bool chosen_has_id = false, readable = true;
  STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
  for (int i = 0; readable && i < sk_PKCS7_num(safes); ++i) {
    STACK_OF(PKCS12_SAFEBAG)* bags = SafeBags(sk_PKCS7_value(safes, i), password);
    readable = bags != nullptr;
    for (int j = 0; j < sk_PKCS12_SAFEBAG_num(bags); ++j) {
      const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, j);
      if (PKCS12_SAFEBAG_get_nid(bag) != NID_certBag ||
          PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate)
        continue;
      const bool has_id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID) != nullptr;
      if (chosen && (chosen_has_id || !has_id)) continue;
      chosen.reset(PKCS12_SAFEBAG_get1_cert(bag));
      chosen_has_id = has_id;
    }
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  }
  sk_PKCS7_pop_free(safes, PKCS7_free);
  PKCS12_free(p12);
  ERR_clear_error();
  *refused = !readable;
  if (!readable || !safes) return nullptr;
  return chosen;
}

// The same, with the legacy provider loaded only when a safe could not be
// decrypted without it (a file made by an older tool).
X509Ptr UserCertificate(const std::string& der, const std::string& password, bool* refused) {
  return WithLegacyFallback([&] { return ReadUserCertificate(der, password, refused); },
                            [&](const X509Ptr&) { return *refused; });
}

}  // namespace

std::string CuitFromSerialNumber(const std::string& serial_number) {
  const std::string prefix = "CUIT ";
  if (serial_number.rfind(prefix, 0) != 0) return "";
  std::string digits = serial_number.substr(prefix.size());
  if (digits.size() != 11) return "";
  for (char c : digits) {
    if (c < '0' || c > '9') return "";
  }
  return digits;
}

std::string CuitFromCertificate(Env* env, const std::string& pkcs12_path,
                                const std::string& password, bool* password_refused) {
  bool refused = false;
  if (password_refused) *password_refused = false;
  std::string der;
  if (!env->ReadFile(pkcs12_path, &der, kCertificateFileLimit)) return "";
  X509Ptr certificate = UserCertificate(der, password, &refused);
  if (password_refused) *password_refused = refused;
  if (!certificate) return "";
  X509_NAME* subject = X509_get_subject_name(certificate.get());
  int index = X509_NAME_get_index_by_NID(subject, NID_serialNumber, -1);
  if (index < 0) return "";
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
  std::string value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                    static_cast<size_t>(ASN1_STRING_length(data)));
  return CuitFromSerialNumber(value);
}

}  // namespace vexorec
