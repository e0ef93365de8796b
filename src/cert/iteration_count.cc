// SPDX-License-Identifier: Apache-2.0
#include "cert/iteration_count.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

#include "cert/material.h"
#include "wsaa/openssl_util.h"

namespace vexorec {

namespace {

constexpr uint64_t kHuge = UINT64_MAX;

// An absent count means one iteration; a negative one, none.
uint64_t Count(const ASN1_INTEGER* n) {
  if (n == nullptr) return 1;
  uint64_t value = 0;
  if (ASN1_INTEGER_get_uint64(&value, n) == 1) return value;
  ERR_clear_error();
  return ASN1_STRING_type(n) == V_ASN1_NEG_INTEGER ? 0 : kHuge;
}

uint64_t Times(uint64_t a, uint64_t b) { return a != 0 && b > kHuge / a ? kHuge : a * b; }

// Unpacks the SEQUENCE parameter of an algorithm as `T`; null when it is
// not one.
template <typename T>
T* Parameter(const X509_ALGOR* alg, const ASN1_ITEM* item) {
  if (alg == nullptr || alg->parameter == nullptr) return nullptr;
  T* value = static_cast<T*>(ASN1_TYPE_unpack_sequence(item, alg->parameter));
  ERR_clear_error();
  return value;
}

uint64_t KeyDerivationIterations(const X509_ALGOR* kdf) {
  const int nid = kdf ? OBJ_obj2nid(kdf->algorithm) : NID_undef;
  uint64_t count = 0;
  if (nid == NID_id_pbkdf2) {
    if (auto* p = Parameter<PBKDF2PARAM>(kdf, ASN1_ITEM_rptr(PBKDF2PARAM))) {
      count = Count(p->iter);
      PBKDF2PARAM_free(p);
    }
  } else if (nid == NID_id_scrypt) {
    if (auto* p = Parameter<SCRYPT_PARAMS>(kdf, ASN1_ITEM_rptr(SCRYPT_PARAMS))) {
      count = Times(Times(Count(p->costParameter), Count(p->blockSize)),
                    Count(p->parallelizationParameter));
      SCRYPT_PARAMS_free(p);
    }
  }
  return count;
}

// The iteration count of a password-based cipher: PBES2's key derivation,
// or the one count of the PKCS#5 v1 and PKCS#12 schemes.
uint64_t CipherIterations(const X509_ALGOR* alg) {
  if (alg == nullptr) return 0;
  if (OBJ_obj2nid(alg->algorithm) == NID_pbes2) {
    uint64_t count = 0;
    if (auto* p = Parameter<PBE2PARAM>(alg, ASN1_ITEM_rptr(PBE2PARAM))) {
      count = KeyDerivationIterations(p->keyfunc);
      PBE2PARAM_free(p);
    }
    return count;
  }
  uint64_t count = 0;
  if (auto* p = Parameter<PBEPARAM>(alg, ASN1_ITEM_rptr(PBEPARAM))) {
    count = Count(p->iter);
    PBEPARAM_free(p);
  }
  return count;
}

uint64_t ShroudedKeyIterations(const X509_SIG* sig) {
  const X509_ALGOR* alg = nullptr;
  X509_SIG_get0(sig, &alg, nullptr);
  return CipherIterations(alg);
}

// The largest count among the shrouded keys of `bags`, nested bags included.
uint64_t BagIterations(const STACK_OF(PKCS12_SAFEBAG) * bags) {
  uint64_t most = 0;
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
    const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
    switch (PKCS12_SAFEBAG_get_nid(bag)) {
      case NID_pkcs8ShroudedKeyBag:
        most = std::max(most, ShroudedKeyIterations(PKCS12_SAFEBAG_get0_pkcs8(bag)));
        break;
      case NID_safeContentsBag:
        most = std::max(most, BagIterations(PKCS12_SAFEBAG_get0_safes(bag)));
        break;
      default:
        break;
    }
  }
  return most;
}

void FreeBags(STACK_OF(PKCS12_SAFEBAG) * bags) {
  sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
}

// The keys inside an encrypted part, when one of the passwords opens it.
uint64_t EncryptedBagIterations(PKCS7* part, const std::string& password) {
  // The library takes an empty password either as no password or as the
  // empty text; both are tried for it.
  const char* passwords[] = {password.c_str(), nullptr};
  for (const char* pass : passwords) {
    if (pass == nullptr && !password.empty()) break;
    STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7encdata(part, pass, pass ? -1 : 0);
    ERR_clear_error();
    if (bags == nullptr) continue;
    uint64_t most = BagIterations(bags);
    FreeBags(bags);
    return most;
  }
  return 0;
}

uint64_t PartsIterations(STACK_OF(PKCS7) * parts, uint64_t mac_count, const std::string& password,
                         uint64_t limit) {
  uint64_t most = mac_count;
  for (int i = 0; i < sk_PKCS7_num(parts); ++i) {
    PKCS7* part = sk_PKCS7_value(parts, i);
    if (PKCS7_type_is_data(part)) {
      STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(part);
      most = std::max(most, BagIterations(bags));
      FreeBags(bags);
    } else if (PKCS7_type_is_encrypted(part) && part->d.encrypted != nullptr &&
               part->d.encrypted->enc_data != nullptr) {
      most = std::max(most, CipherIterations(part->d.encrypted->enc_data->algorithm));
    }
  }
  ERR_clear_error();
  for (int i = 0; i < sk_PKCS7_num(parts) && most <= limit; ++i) {
    PKCS7* part = sk_PKCS7_value(parts, i);
    if (PKCS7_type_is_encrypted(part)) {
      most = std::max(most, EncryptedBagIterations(part, password));
    }
  }
  return most;
}

}  // namespace

uint64_t Pkcs12Iterations(const std::string& der, const std::string& password, uint64_t limit) {
  LoadOpenSslProviders();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
  if (p12 == nullptr) {
    ERR_clear_error();
    return 0;
  }
  uint64_t mac_count = 0;
  if (PKCS12_mac_present(p12)) {
    const ASN1_INTEGER* iterations = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, p12);
    mac_count = Count(iterations);
  }
  STACK_OF(PKCS7)* parts = PKCS12_unpack_authsafes(p12);
  uint64_t most = PartsIterations(parts, mac_count, password, limit);
  sk_PKCS7_pop_free(parts, PKCS7_free);
  PKCS12_free(p12);
  ERR_clear_error();
  return most;
}

uint64_t KeyIterations(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509_SIG* sig = PEM_read_bio_PKCS8(bio, nullptr, NoPasswordCallback, nullptr);
  BIO_free(bio);
  ERR_clear_error();
  if (sig == nullptr) return 0;
  uint64_t count = ShroudedKeyIterations(sig);
  X509_SIG_free(sig);
  return count;
}

}  // namespace vexorec
