#include "wsaa/openssl_util.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <mutex>

namespace vexorec {

void LoadOpenSslProviders() {
  static OSSL_PROVIDER* default_provider = nullptr;
  static OSSL_PROVIDER* legacy_provider = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    default_provider = OSSL_PROVIDER_load(nullptr, "default");
    legacy_provider = OSSL_PROVIDER_load(nullptr, "legacy");
    // Unloaded at exit, before the library's own clean-up, so that the
    // legacy module's child context is freed rather than abandoned.
    std::atexit([] {
      if (legacy_provider) OSSL_PROVIDER_unload(legacy_provider);
      if (default_provider) OSSL_PROVIDER_unload(default_provider);
    });
  });
}

Pkcs12Status ParsePkcs12(const std::string& der, const std::string& password, Pkcs12Contents* out) {
  LoadOpenSslProviders();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
  if (!p12) {
    ERR_clear_error();
    return Pkcs12Status::kNotPkcs12;
  }
  if (!PKCS12_verify_mac(p12, password.c_str(), static_cast<int>(password.size())) &&
      !(password.empty() && PKCS12_verify_mac(p12, nullptr, 0))) {
    PKCS12_free(p12);
    ERR_clear_error();
    return Pkcs12Status::kBadPassword;
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  int ok = PKCS12_parse(p12, password.c_str(), &key, &cert, nullptr);
  PKCS12_free(p12);
  ERR_clear_error();
  out->certificate.reset(cert);
  out->key.reset(key);
  if (!ok) return Pkcs12Status::kBadPassword;
  if (!cert || !key) return Pkcs12Status::kIncomplete;
  return Pkcs12Status::kOk;
}

}  // namespace vexorec
