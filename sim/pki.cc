// SPDX-License-Identifier: Apache-2.0
#include "pki.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstring>

namespace afipsim {

namespace {

// Wraps OpenSSL for keys, certificates, PEM and PKCS#12 output, DN texts, base64 and SHA-256
// signatures, and checks CUIT numbers. MakeCertificate builds and signs a certificate from a
// CertProfile, and the text helpers write into a memory BIO that BioText copies out. No state is
// shared between calls, and failures come back as a null pointer, an empty string, nullopt or
// false.
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Copies by length, because the buffer belongs to the BIO and PKCS#12 output may contain zero
// bytes.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return len > 0 ? std::string(data, static_cast<size_t>(len)) : std::string();
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // With no issuer the certificate stands as its own issuer, which is the self-signed case. The
  // subject supplies the key for "hash" and the issuer supplies the identifier for "keyid".
  X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
  X509_EXTENSION_free(ext);
  return ok;
}

bool IsIpAddress(const std::string& s) {
  if (s.find(':') != std::string::npos) return true;  // IPv6
  for (char c : s) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) return false;
  }
  return !s.empty();
}

}  // namespace

EvpPkeyPtr GenerateRsaKey(int bits) { return EvpPkeyPtr(EVP_RSA_gen(static_cast<unsigned>(bits))); }

X509Ptr MakeCertificate(const CertProfile& profile, EVP_PKEY* public_key, X509* issuer_cert,
                        EVP_PKEY* issuer_key) {
  X509Ptr cert(X509_new());
  if (!cert) return nullptr;
  // Version numbers start at zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial_bytes[8];
  RAND_bytes(serial_bytes, sizeof serial_bytes);
  // With the top bit clear, the DER integer needs no leading zero byte and the serial fits in 8
  // bytes.
  serial_bytes[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  ASN1_TIME_set(X509_getm_notBefore(cert.get()), static_cast<time_t>(profile.not_before));
  ASN1_TIME_set(X509_getm_notAfter(cert.get()), static_cast<time_t>(profile.not_after));
  X509_NAME* name = X509_get_subject_name(cert.get());
  for (const auto& [field, value] : profile.subject) {
    // Each entry is appended as an RDN of its own, so the subject keeps the profile's order, which
    // AfipStyleDn later reverses. An attribute name OpenSSL does not know ends the build with
    // null.
    if (!X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                    0)) {
      return nullptr;
    }
  }
  // The name is copied, so this must follow the loop above; a self-signed certificate would
  // otherwise get an incomplete issuer.
  X509_set_issuer_name(cert.get(), issuer_cert ? X509_get_subject_name(issuer_cert) : name);
  X509_set_pubkey(cert.get(), public_key);
  // "hash" is computed from the certificate's public key, so the key has to be set before this.
  AddExtension(cert.get(), issuer_cert, NID_subject_key_identifier, "hash");
  if (profile.is_ca) {
    AddExtension(cert.get(), issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), issuer_cert, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), issuer_cert, NID_authority_key_identifier, "keyid");
    if (profile.server) {
      AddExtension(cert.get(), issuer_cert, NID_key_usage,
                   "critical,digitalSignature,keyEncipherment");
      AddExtension(cert.get(), issuer_cert, NID_ext_key_usage, "serverAuth");
      std::string san;
      for (const std::string& n : profile.names) {
        if (!san.empty()) san += ",";
        san += (IsIpAddress(n) ? "IP:" : "DNS:") + n;
      }
      if (!san.empty()) AddExtension(cert.get(), issuer_cert, NID_subject_alt_name, san.c_str());
    } else {
      AddExtension(cert.get(), issuer_cert, NID_key_usage,
                   "critical,digitalSignature,nonRepudiation");
      AddExtension(cert.get(), issuer_cert, NID_ext_key_usage, "clientAuth,emailProtection");
    }
  }
  // Signing comes last because the signature covers all the fields and extensions set above.
  if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

std::string CertToPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  return BioText(bio.get());
}

std::string KeyToPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // Without a cipher the key is written unencrypted, so KeyFromPem needs no password.
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  return BioText(bio.get());
}

X509Ptr CertFromPem(const std::string& pem) {
  // The BIO reads straight from pem's memory without a copy, so it must not outlive the string.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

EvpPkeyPtr KeyFromPem(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return EvpPkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

std::string MakePkcs12(EVP_PKEY* key, X509* cert, X509* ca, const std::string& password,
                       const std::string& friendly_name) {
  STACK_OF(X509)* chain = sk_X509_new_null();
  if (ca) sk_X509_push(chain, ca);
  PKCS12* p12 =
      PKCS12_create(password.c_str(), friendly_name.c_str(), key, cert, chain, 0, 0, 0, 0, 0);
  // Frees only the stack, not the certificates in it; ca still belongs to the caller.
  sk_X509_free(chain);
  if (p12 == nullptr) return {};
  BioPtr bio(BIO_new(BIO_s_mem()));
  i2d_PKCS12_bio(bio.get(), p12);
  PKCS12_free(p12);
  return BioText(bio.get());
}

std::string AfipStyleDn(X509_NAME* name) {
  std::string out;
  // A subject stored as C, CN, serialNumber comes out with SERIALNUMBER first and C last.
  for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
    X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    std::string field = nid == NID_undef ? "OID" : OBJ_nid2sn(nid);
    for (char& c : field) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    unsigned char* utf8 = nullptr;
    // The library allocates the UTF-8 buffer, so it is freed below. A failed conversion gives a
    // negative length and an empty value.
    int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    std::string value = len > 0 ? std::string(reinterpret_cast<char*>(utf8), len) : "";
    OPENSSL_free(utf8);
    if (!out.empty()) out += ", ";
    out += field + "=" + value;
  }
  return out;
}

std::string CuitOfSubject(X509_NAME* name) {
  int pos = X509_NAME_get_index_by_NID(name, NID_serialNumber, -1);
  if (pos < 0) return {};
  unsigned char* utf8 = nullptr;
  int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, pos)));
  std::string value = len > 0 ? std::string(reinterpret_cast<char*>(utf8), len) : "";
  OPENSSL_free(utf8);
  // "CUIT 20111111112" yields "20111111112"; the digits themselves are not checked here.
  if (value.rfind("CUIT ", 0) != 0) return {};
  return value.substr(5);
}

std::string Fingerprint(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  X509_digest(cert, EVP_sha256(), md, &len);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    // The high half of the byte goes first: 0xa7 becomes "a7".
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

std::string Base64Encode(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // writes. Five bytes need 4 * 2 + 1 = 9, and the resize below drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> Base64Decode(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    bool alpha = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
    if (!alpha) return std::nullopt;
    clean += c;
  }
  if (clean.empty() || clean.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  while (pad < 2 && clean[clean.size() - 1 - pad] == '=') ++pad;
  // Rejects "=" anywhere but in the last one or two places: "AB=C" has pad 0 and its "=" at index
  // 2, below 4.
  if (clean.find('=') < clean.size() - pad) return std::nullopt;
  std::string out(clean.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(clean.data()),
                          static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "TWE=" gives 3, less one pad, which leaves "Ma".
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

std::string SignSha256(EVP_PKEY* key, const std::string& data) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t len = 0;
  std::string sig;
  // The first EVP_DigestSign call only asks for the largest size. The second signs and sets the
  // real length, hence the second resize. Any failure leaves sig empty.
  if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()),
                     data.size()) == 1) {
    sig.resize(len);
    if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1) {
      sig.resize(len);
    } else {
      sig.clear();
    }
  }
  EVP_MD_CTX_free(ctx);
  return sig;
}

bool VerifySha256(EVP_PKEY* key, const std::string& data, const std::string& signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Only a result of 1 means a match; 0 (wrong signature) and negative values (errors) both become
  // false.
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                             signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                             data.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

bool IsValidCuit(const std::string& cuit) {
  if (cuit.size() != 11) return false;
  static const int kWeights[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
  int sum = 0;
  for (size_t i = 0; i < 11; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(cuit[i]))) return false;
    if (i < 10) sum += (cuit[i] - '0') * kWeights[i];
  }
  // For 20111111112 the weighted sum is 42, 42 % 11 is 9, and 11 - 9 gives the check digit 2.
  int r = sum % 11;
  // Remainder 1 would need the check digit 10, which does not fit in one place.
  if (r == 1) return false;
  int check = r == 0 ? 0 : 11 - r;
  return check == cuit[10] - '0';
}

}  // namespace afipsim
