// SPDX-License-Identifier: Apache-2.0
#include "wsaa/openssl_util.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vexorec {

namespace {

// The providers loaded by this process: default, legacy.
OSSL_PROVIDER* loaded_providers[2] = {};

// Loads provider `index` of loaded_providers once; true when this call did.
bool LoadProvider(int index, const char* name) {
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  if (loaded_providers[index] != nullptr) return false;
  loaded_providers[index] = OSSL_PROVIDER_load(nullptr, name);
  static bool unload_registered = false;
  if (!unload_registered) {
    unload_registered = true;
    // Released at exit before the library's own clean-up, which would
    // otherwise leave the providers' contexts behind. Registered after the
    // first load, which registers that clean-up, so that this runs first.
    std::atexit([] {
      for (OSSL_PROVIDER*& provider : loaded_providers) {
        if (provider) OSSL_PROVIDER_unload(provider);
        provider = nullptr;
      }
    });
  }
  return loaded_providers[index] != nullptr;
}

}  // namespace

void LoadDefaultOpenSslProvider() { LoadProvider(0, "default"); }

bool LoadLegacyOpenSslProvider() {
  LoadDefaultOpenSslProvider();
  return LoadProvider(1, "legacy");
}

void LoadOpenSslProviders() { LoadLegacyOpenSslProvider(); }

namespace {

Pkcs12Status ParsePkcs12Once(const std::string& der, const std::string& password,
                             Pkcs12Contents* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
  if (!p12) {
    ERR_clear_error();
    return Pkcs12Status::kNotPkcs12;
  }
  // A file without an integrity MAC is judged by the decryption below.
  if (PKCS12_mac_present(p12) &&
      !PKCS12_verify_mac(p12, password.c_str(), static_cast<int>(password.size())) &&
      !(password.empty() && PKCS12_verify_mac(p12, nullptr, 0))) {
    PKCS12_free(p12);
    ERR_clear_error();
    return Pkcs12Status::kBadPassword;
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* others = nullptr;
  int ok = PKCS12_parse(p12, password.c_str(), &key, &cert, &others);
  PKCS12_free(p12);
  ERR_clear_error();
  // Without a key the library binds no certificate to it and lists every
  // certificate among the others: the user's is then the first.
  if (!key && !cert && sk_X509_num(others) > 0) cert = sk_X509_shift(others);
  sk_X509_pop_free(others, X509_free);
  out->certificate.reset(cert);
  out->key.reset(key);
  if (!ok) return Pkcs12Status::kBadPassword;
  if (!cert || !key) return Pkcs12Status::kIncomplete;
  return Pkcs12Status::kOk;
}

}  // namespace

Pkcs12Status ParsePkcs12(const std::string& der, const std::string& password, Pkcs12Contents* out) {
  return WithLegacyFallback([&] { return ParsePkcs12Once(der, password, out); },
                            [](Pkcs12Status status) {
                              return status != Pkcs12Status::kOk &&
                                     status != Pkcs12Status::kNotPkcs12;
                            });
}

namespace {

// Runs a PEM writer into a memory buffer and returns what it wrote.
template <typename Write>
std::string WritePem(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return "";
  std::string text;
  if (write(bio)) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    if (size > 0) text.assign(data, static_cast<size_t>(size));
  }
  BIO_free(bio);
  ERR_clear_error();
  return text;
}

}  // namespace

std::string CertificatePem(X509* certificate) {
  if (!certificate) return "";
  return WritePem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate) == 1; });
}

std::string PrivateKeyPem(EVP_PKEY* key, const std::string& password) {
  if (!key) return "";
  if (password.empty()) {
    return WritePem([&](BIO* bio) {
      return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
  }
  LoadDefaultOpenSslProvider();
  return WritePem([&](BIO* bio) {
    return PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_256_cbc(), password.data(),
                                         static_cast<int>(password.size()), nullptr, nullptr) == 1;
  });
}

int PemPasswordCallback(char* buffer, int size, int /*rwflag*/, void* user) {
  const std::string& password = *static_cast<const std::string*>(user);
  if (password.empty() || password.size() > static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, password.data(), password.size());
  return static_cast<int>(password.size());
}

EvpPkeyPtr ReadPrivateKeyPem(const std::string& pem, const std::string& password) {
  auto read = [&] {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return EvpPkeyPtr();
    EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, PemPasswordCallback,
                                           const_cast<std::string*>(&password)));
    BIO_free(bio);
    ERR_clear_error();
    return key;
  };
  return WithLegacyFallback(read, [](const EvpPkeyPtr& key) { return !key; });
}

std::string SubjectOneLine(X509* certificate) {
  if (!certificate) return "";
  char* line = X509_NAME_oneline(X509_get_subject_name(certificate), nullptr, 0);
  if (!line) return "";
  std::string text = line;
  OPENSSL_free(line);
  return text;
}

}  // namespace vexorec
