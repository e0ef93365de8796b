// SPDX-License-Identifier: Apache-2.0
// The certificate tool's OpenSSL work: the key and the certificate request
// AFIP asks for, reading keys, certificates, requests and PKCS#12 files,
// and joining a key and its certificate into the PKCS#12 file vexorec reads.
#ifndef VEXOREC_CERT_MATERIAL_H_
#define VEXOREC_CERT_MATERIAL_H_

#include <openssl/x509.h>

#include <memory>
#include <string>

#include "wsaa/openssl_util.h"

namespace vexorec {

struct X509ReqFree {
  void operator()(X509_REQ* r) const { X509_REQ_free(r); }
};
using X509ReqPtr = std::unique_ptr<X509_REQ, X509ReqFree>;

// The subject AFIP asks for, in its order.
struct AfipSubject {
  std::string cuit;  // 11 digits
  std::string organization;
  std::string alias;
};

// A new RSA 2048 key as an encrypted PKCS#8 PEM block (AES-256-CBC under
// `password`) and a PEM certificate request signed with it (SHA-256) whose
// subject is exactly C=AR, O=organization, CN=alias, serialNumber=CUIT cuit.
// False when the library fails.
bool MakeKeyAndRequest(const AfipSubject& subject, const std::string& password,
                       std::string* key_pem, std::string* request_pem);

// What a file holds, judged from its content.
enum class FileKind { kUnknown, kPkcs12, kCertificate, kRequest, kPrivateKey, kDamaged };
// The kind the content claims to be: its PEM armour, else a DER PKCS#12
// structure or certificate. Never kDamaged.
FileKind KindOf(const std::string& content);
// The kind of a file named `name` holding `content`, checked: a content
// that claims a kind but does not read as one, and a content of no kind
// that looks like one of these files all the same (PEM armour, a DER
// structure, or a name ending in .pfx, .p12, .crt, .cer, .der, .pem, .csr,
// .req or .key), is kDamaged. A private key is checked as far as it can
// be without its password.
FileKind JudgeFile(const std::string& name, const std::string& content);

// A PEM password callback that gives no password: a PEM block whose
// headers name a cipher fails to read, instead of the library asking for a
// password on the terminal.
int NoPasswordCallback(char* buf, int size, int rwflag, void* user);

// True when a PEM private key is encrypted and needs a password.
bool KeyNeedsPassword(const std::string& pem);

// Reads a PEM private key (encrypted with `password`, or plain); null when
// it cannot be read or decrypted.
EvpPkeyPtr ReadPrivateKey(const std::string& pem, const std::string& password);
// True when the private parts of `key` agree with its public ones (for
// RSA: the primes multiply to the modulus, the exponents invert each
// other). A damaged key can decrypt and parse and still carry the public
// key of its certificate.
bool KeyIsSound(EVP_PKEY* key);
// For PKCS#12 bytes whose MAC fails under `password`: true when they are
// damaged rather than locked with another password. They are when their
// contents cannot be unpacked, or when `password` decrypts one of their
// encrypted parts or shrouded keys (with a wrong password the decryption
// fails but for a negligible chance). The empty password is tried as no
// password too. Each decryption derives a key: check the iteration counts
// first.
bool Pkcs12LooksDamaged(const std::string& der, const std::string& password);
// Reads a certificate in PEM or DER form; null when there is none.
X509Ptr ReadCertificate(const std::string& content);
// Reads a PEM certificate request; null when there is none.
X509ReqPtr ReadRequest(const std::string& content);

// True when `key` is the private key of `certificate`.
bool KeyMatches(X509* certificate, EVP_PKEY* key);

// The DER of a PKCS#12 file holding key and certificate under `password`,
// with current ciphers (AES-256, SHA-256 MAC) and the alias as friendly
// name; "" when the library refuses (a key that does not match included).
std::string JoinPkcs12(EVP_PKEY* key, X509* certificate, const std::string& password,
                       const std::string& friendly_name);

// A name in the form "C=AR, O=..., CN=..., serialNumber=CUIT ...": the
// entries in their order, each value escaped as RFC 4514 does (",", "+",
// quote, backslash, "<", ">", ";", a leading "#" or space, a trailing
// space, and control characters as "\XX"), an attribute without a short
// name as its dotted OID with the DER of its value in hex. The text is
// UTF-8: a value's bytes that are not well-formed UTF-8 are escaped as
// "\XX" too.
std::string NameText(X509_NAME* name);
// The value of the first entry with the short name (e.g. "CN"); "" if none.
std::string NameEntry(X509_NAME* name, const char* short_name);

}  // namespace vexorec

#endif  // VEXOREC_CERT_MATERIAL_H_
