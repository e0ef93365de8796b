// SPDX-License-Identifier: Apache-2.0
#include "wsaa/cms_signer.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <memory>

#include "wsaa/openssl_util.h"

namespace vexorec {

namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;

// Supplies no password: the certificate file is never encrypted, and the
// library must not prompt on the terminal.
int NoPassword(char*, int, int, void*) { return -1; }

// A read-only memory BIO over `text`, which must outlive it.
BioPtr TextBio(const std::string& text) {
  return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Sign with the certificate and key read from two BIOs (null when their
// file could not be opened).
SignResult Sign(const std::string& content, BioPtr cert_bio, BioPtr key_bio,
                const std::string& password, std::string* der) {
  constexpr unsigned int kFlags = CMS_PARTIAL;
  LoadOpenSslProviders();
  if (!cert_bio) return SignResult::kCertificateUnreadable;
  X509Ptr cert(PEM_read_bio_X509(cert_bio.get(), nullptr, NoPassword, nullptr));
  if (!key_bio) return SignResult::kKeyUnreadable;
  EvpPkeyPtr key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, PemPasswordCallback,
                                         const_cast<std::string*>(&password)));
  if (!key) return SignResult::kNoPrivateKey;
  if (!cert || !X509_check_private_key(cert.get(), key.get())) return SignResult::kKeyMismatch;
  BioPtr in(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  if (!in) return SignResult::kNoSignedData;
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, in.get(), kFlags));
  if (!cms) return SignResult::kNoSignedData;
  if (!CMS_add1_signer(cms.get(), cert.get(), key.get(), EVP_sha1(), kFlags))
    return SignResult::kNoSigner;
  if (!CMS_final(cms.get(), in.get(), nullptr, kFlags)) return SignResult::kNotSigned;
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!out) return SignResult::kNoDer;
  (void)BIO_reset(in.get());
  if (!i2d_CMS_bio_stream(out.get(), cms.get(), in.get(), kFlags)) return SignResult::kNoDer;
  char* data = nullptr;
  long size = BIO_get_mem_data(out.get(), &data);
  if (size <= 0 || !data) return SignResult::kNoDer;
  der->assign(data, static_cast<size_t>(size));
  return SignResult::kSigned;
}

// Sign, with *der empty unless it signed and OpenSSL's error queue left
// empty for whatever runs next.
SignResult SignAndClear(const std::string& content, BioPtr cert_bio, BioPtr key_bio,
                        const std::string& password, std::string* der) {
  der->clear();
  const SignResult result = Sign(content, std::move(cert_bio), std::move(key_bio), password, der);
  ERR_clear_error();
  return result;
}

}  // namespace

SignResult SignCms(const std::string& content, const std::string& cert_file,
                   const std::string& key_file, const std::string& password, std::string* der) {
  BioPtr cert_bio(BIO_new_file(cert_file.c_str(), "r"));
  BioPtr key_bio(cert_bio ? BIO_new_file(key_file.c_str(), "r") : nullptr);
  return SignAndClear(content, std::move(cert_bio), std::move(key_bio), password, der);
}

SignResult SignCmsPem(const std::string& content, const std::string& cert_pem,
                      const std::string& key_pem, const std::string& password, std::string* der) {
  return SignAndClear(content, TextBio(cert_pem), TextBio(key_pem), password, der);
}

}  // namespace vexorec
