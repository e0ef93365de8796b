// SPDX-License-Identifier: Apache-2.0
#include "wsaa/test_pki.h"

#include <openssl/ec.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace vexorec {

namespace {

// Builds a small certificate hierarchy in memory with OpenSSL and packs its client part into
// PKCS#12. MakeTestPki creates the CA first, because the client certificate takes its issuer name
// and signature from it; IssueLoopbackServerCertificate later signs with that same CA. Each
// certificate comes from MakeCertificate, and the PKCS#12 makers pass what NewPkcs12 allocates to
// Pkcs12Der, which frees it. Checked failures throw std::runtime_error.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

void AddEntry(X509_NAME* name, const char* field, const std::string& value) {
  // An empty value leaves the field out of the name, so a test can build a subject without, say, a
  // serialNumber.
  if (value.empty()) return;
  // The last three arguments let OpenSSL measure the string, append the entry at the end and give
  // it an RDN of its own, so the order of calls is the order in the name.
  Check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                   0) == 1,
        field);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context gives the extension code both certificates: "hash", for one, is computed from the
  // public key of `cert`, which must therefore be set by now.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  // X509_add_ext stores a copy, so the extension is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

enum class Role { kCa, kClient, kServer };

// A null `issuer` and `issuer_key` make a self-signed certificate: the subject is also the issuer
// name, and `key` signs its own certificate. Name and keys stay the caller's.
X509Ptr MakeCertificate(EVP_PKEY* key, X509_NAME* subject, X509* issuer, EVP_PKEY* issuer_key,
                        long serial, Role role) {
  X509Ptr cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting a day back tolerates clocks that differ a little.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600L);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365 * 24 * 3600L);
  X509_set_subject_name(cert.get(), subject);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);
  X509_set_pubkey(cert.get(), key);
  X509* signer = issuer ? issuer : cert.get();
  if (role == Role::kCa) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,nonRepudiation");
  }
  if (role == Role::kServer) {
    AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers all the fields and extensions set above.
  Check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

}  // namespace

TestPki MakeTestPki(const TestSubject& subject) {
  LoadOpenSslProviders();
  TestPki pki;
  // The CA's key only signs certificates: an EC key keeps tests fast.
  pki.ca_key.reset(EVP_EC_gen("P-256"));
  pki.key.reset(EVP_RSA_gen(2048));
  Check(pki.ca_key && pki.key, "EVP_RSA_gen");

  X509_NAME* ca_name = X509_NAME_new();
  AddEntry(ca_name, "C", "AR");
  AddEntry(ca_name, "O", "vexorec test CA");
  AddEntry(ca_name, "CN", "vexorec test CA");
  pki.ca_certificate = MakeCertificate(pki.ca_key.get(), ca_name, nullptr, nullptr, 1, Role::kCa);
  X509_NAME_free(ca_name);

  X509_NAME* name = X509_NAME_new();
  AddEntry(name, "C", subject.country);
  AddEntry(name, "O", subject.organization);
  AddEntry(name, "CN", subject.common_name);
  AddEntry(name, "serialNumber", subject.serial_number);
  pki.certificate = MakeCertificate(pki.key.get(), name, pki.ca_certificate.get(), pki.ca_key.get(),
                                    2, Role::kClient);
  X509_NAME_free(name);

  pki.ca_pem = CertificatePem(pki.ca_certificate.get());
  pki.certificate_pem = CertificatePem(pki.certificate.get());
  pki.key_pem = PrivateKeyPem(pki.key.get());
  return pki;
}

TestServerIdentity IssueLoopbackServerCertificate(const TestPki& pki) {
  TestServerIdentity server;
  server.key.reset(EVP_EC_gen("P-256"));
  Check(server.key != nullptr, "EVP_EC_gen");
  X509_NAME* name = X509_NAME_new();
  AddEntry(name, "CN", "127.0.0.1");
  server.certificate = MakeCertificate(server.key.get(), name, pki.ca_certificate.get(),
                                       pki.ca_key.get(), 3, Role::kServer);
  X509_NAME_free(name);
  return server;
}

const TestPki& SharedTestPki() {
  // Never deleted, so the reference stays valid until the process ends, even while other static
  // objects are destroyed.
  static const TestPki* pki = new TestPki(MakeTestPki());
  return *pki;
}

namespace {

// The caller owns the result. A null `key` gives a file with the certificate alone.
PKCS12* NewPkcs12(const std::string& password, EVP_PKEY* key, X509* certificate,
                  Pkcs12Ciphers ciphers, int mac_iterations) {
  LoadOpenSslProviders();
  int key_nid = 0, cert_nid = 0;  // 0: the library's current defaults
  // OpenSSL 3 keeps RC2 in its legacy provider, which is why providers are loaded before the file
  // is created.
  if (ciphers == Pkcs12Ciphers::kLegacy) {
    key_nid = NID_pbe_WithSHA1And3_Key_TripleDES_CBC;
    cert_nid = NID_pbe_WithSHA1And40BitRC2_CBC;
  }
  PKCS12* p12 = PKCS12_create(password.c_str(), "alias", key, certificate, nullptr, key_nid,
                              cert_nid, 2048, mac_iterations, 0);
  Check(p12 != nullptr, "PKCS12_create");
  return p12;
}

std::string Pkcs12Der(PKCS12* p12) {
  // A null pointer makes i2d_PKCS12 allocate the buffer itself, hence the OPENSSL_free below.
  unsigned char* der = nullptr;
  int size = i2d_PKCS12(p12, &der);
  // Freed before the check, so a failed encoding does not leak it.
  PKCS12_free(p12);
  Check(size > 0, "i2d_PKCS12");
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return out;
}

}  // namespace

std::string MakePkcs12(const TestPki& pki, const std::string& password, Pkcs12Ciphers ciphers) {
  return Pkcs12Der(NewPkcs12(password, pki.key.get(), pki.certificate.get(), ciphers, 1));
}

std::string MakePkcs12WithoutKey(const TestPki& pki, const std::string& password) {
  return Pkcs12Der(NewPkcs12(password, nullptr, pki.certificate.get(), Pkcs12Ciphers::kCurrent, 1));
}

std::string MakePkcs12ClaimingMacIterations(const TestPki& pki, const std::string& password,
                                            uint64_t mac_iterations) {
  // The count must be above 1 here: 1 is the format's default and is left out of the file, so
  // there would be no stored integer to overwrite below.
  PKCS12* p12 =
      NewPkcs12(password, pki.key.get(), pki.certificate.get(), Pkcs12Ciphers::kCurrent, 2);
  // The library hands out the stored count read-only; it belongs to p12.
  const ASN1_INTEGER* stored = nullptr;
  PKCS12_get0_mac(nullptr, nullptr, nullptr, &stored, p12);
  Check(stored != nullptr, "PKCS12_get0_mac");
  Check(ASN1_INTEGER_set_uint64(const_cast<ASN1_INTEGER*>(stored), mac_iterations) == 1,
        "ASN1_INTEGER_set_uint64");
  // Only the count was changed; the MAC bytes are still those computed with 2 iterations.
  return Pkcs12Der(p12);
}

}  // namespace vexorec
