#include "cert/material.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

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

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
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

}  // namespace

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

X509Ptr ReadCertificate(const std::string& content) {
  BioPtr bio = ReadBio(content);
  X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!cert) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(content.data());
    cert.reset(d2i_X509(nullptr, &p, static_cast<long>(content.size())));
  }
  ERR_clear_error();
  return cert;
}

X509ReqPtr ReadRequest(const std::string& content) {
  BioPtr bio = ReadBio(content);
  X509ReqPtr req(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr));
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
  PKCS12* p12 = PKCS12_create(password.c_str(), friendly_name.c_str(), key, certificate, nullptr,
                              NID_aes_256_cbc, NID_aes_256_cbc, 0, 0, 0);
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
  std::string out;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    if (!out.empty()) out += ", ";
    out += std::string(nid == NID_undef ? "?" : OBJ_nid2sn(nid)) + "=" + EntryValue(entry);
  }
  return out;
}

std::string NameEntry(X509_NAME* name, const char* short_name) {
  int nid = OBJ_sn2nid(short_name);
  int pos = X509_NAME_get_index_by_NID(name, nid, -1);
  return pos < 0 ? "" : EntryValue(X509_NAME_get_entry(name, pos));
}

}  // namespace vexorec
