// SPDX-License-Identifier: Apache-2.0
// Small shared pieces over OpenSSL 3: the providers every run needs and the
// opening of the user's PKCS#12 file.
#ifndef VEXOREC_WSAA_OPENSSL_UTIL_H_
#define VEXOREC_WSAA_OPENSSL_UTIL_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace vexorec {

// Loads OpenSSL's default provider once: the algorithms of current files
// and of TLS.
void LoadDefaultOpenSslProvider();

// Loads the legacy provider once as well (RC2, single DES and the other
// ciphers of PKCS#12 files made by older tools). It is a module of its own
// whose loading costs a run a few milliseconds, so the code every run goes
// through loads it only once a file turns out to need it: true only for
// the call that loaded it, after which a failed attempt is worth repeating.
bool LoadLegacyOpenSslProvider();

// Both providers, for code that reads whatever file a user hands it and is
// not run by the ERP (vexorec-cert, tests).
void LoadOpenSslProviders();

// Runs `attempt` with the default provider and, when `failed` judges its
// result a failure and the legacy provider was not loaded yet, loads it and
// runs `attempt` once more: the rule by which the code every run goes
// through reads files made by older tools.
template <typename Attempt, typename Failed>
auto WithLegacyFallback(Attempt attempt, Failed failed) {
  LoadDefaultOpenSslProvider();
  auto result = attempt();
  if (failed(result) && LoadLegacyOpenSslProvider()) result = attempt();
  return result;
}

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

// Parses PKCS#12 bytes with a password. With kIncomplete, `out` holds
// whichever of certificate and key the file carried.
Pkcs12Status ParsePkcs12(const std::string& der, const std::string& password, Pkcs12Contents* out);

// PEM texts as the library writes them (LF line ends, final LF): the
// certificate block, and the private key as a PKCS#8 block, encrypted under
// `password` (AES-256-CBC, "ENCRYPTED PRIVATE KEY") when there is one and
// unencrypted ("PRIVATE KEY") otherwise. "" when the object cannot be
// written.
std::string CertificatePem(X509* certificate);
std::string PrivateKeyPem(EVP_PKEY* key, const std::string& password = "");

// A PEM password callback whose `user` argument points to the password (a
// const std::string). An empty password is refused, so that the library
// fails on an encrypted key instead of prompting on the terminal.
int PemPasswordCallback(char* buffer, int size, int rwflag, void* user);

// The private key of a PEM text: an encrypted block opened with `password`,
// an unencrypted one as it is. Null when there is none or the password does
// not open it. Never prompts.
EvpPkeyPtr ReadPrivateKeyPem(const std::string& pem, const std::string& password);

// The subject in the one-line form "/C=AR/O=.../CN=.../serialNumber=...";
// "" when it cannot be had.
std::string SubjectOneLine(X509* certificate);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_OPENSSL_UTIL_H_
