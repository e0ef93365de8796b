// Small shared pieces over OpenSSL 3: the providers every run needs and the
// opening of the user's PKCS#12 file.
#ifndef VEXOREC_WSAA_OPENSSL_UTIL_H_
#define VEXOREC_WSAA_OPENSSL_UTIL_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace vexorec {

// Loads the default and the legacy providers once, so that PKCS#12 files
// made by older tools (RC2, 3DES) open as well as current ones.
void LoadOpenSslProviders();

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

enum class Pkcs12Status { kOk, kNotPkcs12, kBadPassword, kIncomplete };

struct Pkcs12Contents {
  X509Ptr certificate;
  EvpPkeyPtr key;
};

// Parses PKCS#12 bytes with a password.
Pkcs12Status ParsePkcs12(const std::string& der, const std::string& password, Pkcs12Contents* out);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_OPENSSL_UTIL_H_
