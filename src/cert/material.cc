// SPDX-License-Identifier: Apache-2.0
#include "cert/material.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <cstdio>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"

namespace vexorec {

namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

BioPtr ReadBio(const std::string& content) {
  return BioPtr(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return len > 0 ? std::string(data, static_cast<size_t>(len)) : std::string();
}

bool AddEntry(X509_NAME* name, const char* field, const std::string& value) {
  return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                    0) == 1;
}

std::string EntryValue(X509_NAME_ENTRY* entry) {
  unsigned char* utf8 = nullptr;
  int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
  std::string value = len > 0 ? std::string(reinterpret_cast<char*>(utf8), len) : "";
  OPENSSL_free(utf8);
  return value;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// True when a file of no known kind still looks like one of the tool's
// files, so that it is taken as damaged rather than as something else.
bool LooksLikeMaterial(const std::string& name, const std::string& content) {
  if (!content.empty() && content[0] == '\x30') return true;  // a DER SEQUENCE
  if (Contains(content, "-----BEGIN") || Contains(content, "-----END")) return true;
  const std::string lower = Lower(name);
  for (const char* extension :
       {".pfx", ".p12", ".crt", ".cer", ".der", ".pem", ".csr", ".req", ".key"}) {
    if (EndsWith(lower, extension)) return true;
  }
  return false;
}

// True when the first PEM private key block decodes: an encrypted PKCS#8
// key has its whole structure, a key in the traditional encrypted form
// names a cipher the library knows, and any other key reads without a
// password.
bool KeyIsWhole(const std::string& pem) {
  BioPtr bio = ReadBio(pem);
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  bool whole = false;
  while (PEM_read_bio(bio.get(), &name, &header, &data, &length) == 1) {
    const std::string block = name;
    if (EndsWith(block, "PRIVATE KEY")) {
      const unsigned char* p = data;
      EVP_CIPHER_INFO cipher;
      if (block == PEM_STRING_PKCS8) {
        X509_SIG* sig = d2i_X509_SIG(nullptr, &p, length);
        whole = sig != nullptr && p == data + length;
        X509_SIG_free(sig);
      } else if (Contains(header, "ENCRYPTED")) {
        whole = PEM_get_EVP_CIPHER_INFO(header, &cipher) == 1 && cipher.cipher != nullptr;
      } else {
        whole = ReadPrivateKey(pem, "") != nullptr;
      }
    }
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (EndsWith(block, "PRIVATE KEY")) break;
  }
  ERR_clear_error();
  return whole;
}

// Prints a name with X509_NAME_print_ex; false when the library fails.
bool PrintName(X509_NAME* name, unsigned long flags, std::string* text) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  const bool ok = X509_NAME_print_ex(bio.get(), name, 0, flags) >= 0;
  ERR_clear_error();
  *text = BioText(bio.get());
  return ok;
}

// Escapes as "\XX" every byte that is not part of a well-formed UTF-8
// character.
std::string EscapeBrokenUtf8(const std::string& text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8CharAt(text, pos);
    if (length > 0) {
      out.append(text, pos, length);
      pos += length;
      continue;
    }
    char hex[4];
    std::snprintf(hex, sizeof hex, "\\%02X", static_cast<unsigned char>(text[pos++]));
    out += hex;
  }
  return out;
}

// What a part of a PKCS#12 file's contents shows under a password.
enum class PartState { kLocked, kOpened, kUnreadable };

// An encrypted part is opened when `pass` decrypts it; a plain part is
// unreadable when its bags cannot be unpacked, and opened when `pass`
// decrypts one of its shrouded keys.
PartState StateOf(PKCS7* part, const char* pass) {
  const int pass_length = pass ? -1 : 0;
  if (PKCS7_type_is_encrypted(part)) {
    STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7encdata(part, pass, pass_length);
    const PartState state = bags != nullptr ? PartState::kOpened : PartState::kLocked;
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    return state;
  }
  if (!PKCS7_type_is_data(part)) return PartState::kUnreadable;
  STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(part);
  if (bags == nullptr) return PartState::kUnreadable;
  PartState state = PartState::kLocked;
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags) && state == PartState::kLocked; ++i) {
    const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
    if (PKCS12_SAFEBAG_get_nid(bag) != NID_pkcs8ShroudedKeyBag) continue;
    PKCS8_PRIV_KEY_INFO* info = PKCS12_decrypt_skey(bag, pass, pass_length);
    if (info != nullptr) state = PartState::kOpened;
    PKCS8_PRIV_KEY_INFO_free(info);
  }
  sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  return state;
}

}  // namespace

int NoPasswordCallback(char*, int, int, void*) { return -1; }

bool MakeKeyAndRequest(const AfipSubject& subject, const std::string& password,
                       std::string* key_pem, std::string* request_pem) {
  LoadOpenSslProviders();
  EvpPkeyPtr key(EVP_RSA_gen(2048));
  X509ReqPtr req(X509_REQ_new());
  if (!key || !req) return false;
  X509_NAME* name = X509_REQ_get_subject_name(req.get());
  bool ok = X509_REQ_set_version(req.get(), 0) == 1 && AddEntry(name, "C", "AR") &&
            AddEntry(name, "O", subject.organization) && AddEntry(name, "CN", subject.alias) &&
            AddEntry(name, "serialNumber", "CUIT " + subject.cuit) &&
            X509_REQ_set_pubkey(req.get(), key.get()) == 1 &&
            X509_REQ_sign(req.get(), key.get(), EVP_sha256()) > 0;
  if (!ok) return false;
  BioPtr key_bio(BIO_new(BIO_s_mem()));
  BioPtr req_bio(BIO_new(BIO_s_mem()));
  if (PEM_write_bio_PKCS8PrivateKey(key_bio.get(), key.get(), EVP_aes_256_cbc(), password.data(),
                                    static_cast<int>(password.size()), nullptr, nullptr) != 1 ||
      PEM_write_bio_X509_REQ(req_bio.get(), req.get()) != 1) {
    return false;
  }
  *key_pem = BioText(key_bio.get());
  *request_pem = BioText(req_bio.get());
  return true;
}

FileKind KindOf(const std::string& content) {
  if (Contains(content, "-----BEGIN CERTIFICATE REQUEST-----") ||
      Contains(content, "-----BEGIN NEW CERTIFICATE REQUEST-----")) {
    return FileKind::kRequest;
  }
  if (Contains(content, "-----BEGIN CERTIFICATE-----")) return FileKind::kCertificate;
  if (Contains(content, "PRIVATE KEY-----")) return FileKind::kPrivateKey;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(content.data());
  if (PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(content.size()))) {
    PKCS12_free(p12);
    return FileKind::kPkcs12;
  }
  ERR_clear_error();
  if (ReadCertificate(content)) return FileKind::kCertificate;
  return FileKind::kUnknown;
}

FileKind JudgeFile(const std::string& name, const std::string& content) {
  const FileKind kind = KindOf(content);
  switch (kind) {
    case FileKind::kCertificate:
      return ReadCertificate(content) ? kind : FileKind::kDamaged;
    case FileKind::kRequest:
      return ReadRequest(content) ? kind : FileKind::kDamaged;
    case FileKind::kPrivateKey:
      return KeyIsWhole(content) ? kind : FileKind::kDamaged;
    case FileKind::kUnknown:
      return LooksLikeMaterial(name, content) ? FileKind::kDamaged : kind;
    default:
      return kind;
  }
}

bool KeyNeedsPassword(const std::string& pem) {
  return Contains(pem, "-----BEGIN ENCRYPTED PRIVATE KEY-----") || Contains(pem, "ENCRYPTED");
}

EvpPkeyPtr ReadPrivateKey(const std::string& pem, const std::string& password) {
  LoadOpenSslProviders();
  BioPtr bio = ReadBio(pem);
  // With no callback the library takes the last argument as the password.
  EvpPkeyPtr key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(password.c_str())));
  ERR_clear_error();
  return key;
}

bool KeyIsSound(EVP_PKEY* key) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  const bool sound = ctx != nullptr && EVP_PKEY_pairwise_check(ctx) == 1;
  EVP_PKEY_CTX_free(ctx);
  ERR_clear_error();
  return sound;
}

bool Pkcs12LooksDamaged(const std::string& der, const std::string& password) {
  LoadOpenSslProviders();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
  STACK_OF(PKCS7)* parts = p12 ? PKCS12_unpack_authsafes(p12) : nullptr;
  std::vector<const char*> passwords = {password.c_str()};
  if (password.empty()) passwords.push_back(nullptr);
  bool damaged = parts == nullptr;
  for (int i = 0; i < sk_PKCS7_num(parts) && !damaged; ++i) {
    for (const char* pass : passwords) {
      if (!damaged) damaged = StateOf(sk_PKCS7_value(parts, i), pass) != PartState::kLocked;
    }
  }
  sk_PKCS7_pop_free(parts, PKCS7_free);
  PKCS12_free(p12);
  ERR_clear_error();
  return damaged;
}

X509Ptr ReadCertificate(const std::string& content) {
  BioPtr bio = ReadBio(content);
  X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, NoPasswordCallback, nullptr));
  if (!cert) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(content.data());
    cert.reset(d2i_X509(nullptr, &p, static_cast<long>(content.size())));
  }
  ERR_clear_error();
  return cert;
}

X509ReqPtr ReadRequest(const std::string& content) {
  BioPtr bio = ReadBio(content);
  X509ReqPtr req(PEM_read_bio_X509_REQ(bio.get(), nullptr, NoPasswordCallback, nullptr));
  ERR_clear_error();
  return req;
}

bool KeyMatches(X509* certificate, EVP_PKEY* key) {
  bool match = certificate && key && X509_check_private_key(certificate, key) == 1;
  ERR_clear_error();
  return match;
}

std::string JoinPkcs12(EVP_PKEY* key, X509* certificate, const std::string& password,
                       const std::string& friendly_name) {
  LoadOpenSslProviders();
  if (!KeyMatches(certificate, key)) return "";
  // The MAC's iteration count is named: left at 0, OpenSSL uses 1.
  PKCS12* p12 =
      PKCS12_create(password.c_str(), friendly_name.c_str(), key, certificate, nullptr,
                    NID_aes_256_cbc, NID_aes_256_cbc, PKCS12_DEFAULT_ITER, PKCS12_DEFAULT_ITER, 0);
  if (p12 == nullptr) {
    ERR_clear_error();
    return "";
  }
  BioPtr bio(BIO_new(BIO_s_mem()));
  i2d_PKCS12_bio(bio.get(), p12);
  PKCS12_free(p12);
  return BioText(bio.get());
}

std::string NameText(X509_NAME* name) {
  // RFC 4514's escaping, without its reversed order and bare commas, and
  // without escaping every non-ASCII byte: the text stays UTF-8.
  constexpr unsigned long kFlags = ASN1_STRFLGS_ESC_2253 | ASN1_STRFLGS_ESC_CTRL |
                                   ASN1_STRFLGS_UTF8_CONVERT | ASN1_STRFLGS_DUMP_UNKNOWN |
                                   ASN1_STRFLGS_DUMP_DER | XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN |
                                   XN_FLAG_DUMP_UNKNOWN_FIELDS;
  std::string text;
  // A value the library cannot convert (a BMPString of odd length) makes
  // it give up: every value is then shown as the hex of its DER.
  if (!PrintName(name, kFlags, &text)) {
    PrintName(name, (kFlags & ~ASN1_STRFLGS_UTF8_CONVERT) | ASN1_STRFLGS_DUMP_ALL, &text);
  }
  return EscapeBrokenUtf8(text);
}

std::string NameEntry(X509_NAME* name, const char* short_name) {
  int nid = OBJ_sn2nid(short_name);
  int pos = X509_NAME_get_index_by_NID(name, nid, -1);
  return pos < 0 ? "" : EntryValue(X509_NAME_get_entry(name, pos));
}

}  // namespace vexorec
