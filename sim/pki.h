// SPDX-License-Identifier: Apache-2.0
// Keys, certificates and encodings the simulator needs: its own CA, the
// HTTPS server certificate, client certificates in PKCS#12 files, DN texts
// in AFIP's style, and base64.
#ifndef AFIPSIM_PKI_H_
#define AFIPSIM_PKI_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace afipsim {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

// A fresh RSA key of the given size.
EvpPkeyPtr GenerateRsaKey(int bits = 2048);

struct CertProfile {
  // Subject entries in order, e.g. {"C","AR"}, {"CN","alias"}, {"serialNumber","CUIT 1"}.
  std::vector<std::pair<std::string, std::string>> subject;
  int64_t not_before = 0;  // epoch seconds
  int64_t not_after = 0;
  bool is_ca = false;
  bool server = false;             // adds serverAuth and the SANs below
  std::vector<std::string> names;  // SAN entries: IP addresses or DNS names
};

// Builds a certificate for public_key, signed by issuer_key (the issuer's
// name from issuer_cert; self-signed when issuer_cert is null). SHA-256.
X509Ptr MakeCertificate(const CertProfile& profile, EVP_PKEY* public_key, X509* issuer_cert,
                        EVP_PKEY* issuer_key);

// PEM text of a certificate or a private key, and back (null on failure).
std::string CertToPem(X509* cert);
std::string KeyToPem(EVP_PKEY* key);
X509Ptr CertFromPem(const std::string& pem);
EvpPkeyPtr KeyFromPem(const std::string& pem);

// PKCS#12 bytes holding key, certificate and the CA chain, under password.
std::string MakePkcs12(EVP_PKEY* key, X509* cert, X509* ca, const std::string& password,
                       const std::string& friendly_name);

// The subject DN written the way WSAA writes it: entries from the last to
// the first, upper-case attribute names, ", " between them
// ("SERIALNUMBER=CUIT 20111111112, CN=alias, O=org, C=AR").
std::string AfipStyleDn(X509_NAME* name);

// The CUIT of a subject's serialNumber "CUIT nnnnnnnnnnn", or "".
std::string CuitOfSubject(X509_NAME* name);

// Lower-case hex SHA-256 of the certificate's DER form.
std::string Fingerprint(X509* cert);

// Standard base64 (no line breaks) and its strict inverse: white space is
// skipped, any other character outside the alphabet or bad padding fails.
std::string Base64Encode(const std::string& bytes);
std::optional<std::string> Base64Decode(const std::string& text);

// RSA PKCS#1 v1.5 signature with SHA-256, and its check.
std::string SignSha256(EVP_PKEY* key, const std::string& data);
bool VerifySha256(EVP_PKEY* key, const std::string& data, const std::string& signature);

// True when the CUIT has 11 digits and a correct check digit.
bool IsValidCuit(const std::string& cuit);

}  // namespace afipsim

#endif  // AFIPSIM_PKI_H_
