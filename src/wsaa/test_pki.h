// SPDX-License-Identifier: Apache-2.0
// Throwaway certificates for tests: a CA and a client certificate whose
// subject is shaped like AFIP's (C=AR, O=..., CN=alias, serialNumber "CUIT
// nnnnnnnnnnn"), and PKCS#12 files made from them with current or legacy
// ciphers.
#ifndef VEXOREC_WSAA_TEST_PKI_H_
#define VEXOREC_WSAA_TEST_PKI_H_

#include <cstdint>
#include <string>

#include "wsaa/openssl_util.h"

namespace vexorec {

struct TestSubject {
  std::string country = "AR";
  std::string organization = "Ejemplo SA";
  std::string common_name = "alias";
  std::string serial_number = "CUIT 20123456789";
};

struct TestPki {
  EvpPkeyPtr ca_key;
  X509Ptr ca_certificate;
  EvpPkeyPtr key;
  X509Ptr certificate;
  // PEM texts of the CA certificate, the client certificate and its key.
  std::string ca_pem;
  std::string certificate_pem;
  std::string key_pem;
};

// A new CA (EC P-256, self-signed) and a client certificate it issued for
// `subject` (RSA 2048 like AFIP's, valid from a day ago for a year).
TestPki MakeTestPki(const TestSubject& subject = {});

// One TestPki with the default subject, made once per process (key
// generation is slow).
const TestPki& SharedTestPki();

// A server certificate for 127.0.0.1 and localhost issued by the CA of
// `pki`, for TLS tests on loopback.
struct TestServerIdentity {
  EvpPkeyPtr key;
  X509Ptr certificate;
};
TestServerIdentity IssueLoopbackServerCertificate(const TestPki& pki);

enum class Pkcs12Ciphers {
  kCurrent,  // PBES2 with AES-256, as current tools write
  kLegacy,   // 3DES for the key, 40-bit RC2 for the certificate
};

// The DER of a PKCS#12 file with the client key and certificate.
std::string MakePkcs12(const TestPki& pki, const std::string& password,
                       Pkcs12Ciphers ciphers = Pkcs12Ciphers::kCurrent);

// The DER of a PKCS#12 file with the client certificate only, as
// `openssl pkcs12 -export -nokeys` writes it.
std::string MakePkcs12WithoutKey(const TestPki& pki, const std::string& password);

// The DER of a PKCS#12 file with the client key and certificate whose MAC
// claims `mac_iterations` (more than 1) while it was computed with 2: a file
// that asks for that much work, made without doing it. Its MAC does not
// verify.
std::string MakePkcs12ClaimingMacIterations(const TestPki& pki, const std::string& password,
                                            uint64_t mac_iterations);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_TEST_PKI_H_
