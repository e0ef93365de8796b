// SPDX-License-Identifier: Apache-2.0
// What a certificate or a certificate request says about itself, judged as
// WSAA will judge it: subject and CUIT, issuer, validity, key, and the
// first problem found.
#ifndef VEXOREC_CERT_INSPECT_H_
#define VEXOREC_CERT_INSPECT_H_

#include <openssl/x509.h>

#include <string>

namespace vexorec {

enum class Issuer { kAfipTesting, kAfipProduction, kAfipSim, kOther };

struct Inspection {
  std::string subject;  // "C=AR, O=..., CN=..., serialNumber=CUIT ..."
  std::string cuit;     // the subject's 11 digits, "" when none
  bool cuit_valid = false;
  std::string issuer_name;
  Issuer issuer = Issuer::kOther;
  std::string not_before, not_after;  // "YYYY-MM-DD hh:mm:ss UTC"
  int days_left = 0;                  // negative: days since it expired
  int days_to_start = 0;              // positive while not yet valid
  int key_bits = 0;
  // Whether the issuer's signature was checked against the simulator's CA
  // and found (not checked for AFIP's own authorities, known by name).
  bool issuer_checked = false;
  bool issuer_verified = false;
  bool key_known = false;  // a private key was at hand to compare
  bool key_matches = false;
  // "ok" or the advice id of the first problem: key-mismatch, expired,
  // not-yet-valid, other-issuer, no-cuit (bad-request for a request whose
  // subject AFIP would refuse).
  std::string diagnosis;
};

// Judges a certificate at the current time; `key` may be null. A
// certificate naming afip-sim as issuer is checked against the PEM
// certificates of `simulator_cas` when it is not empty (the simulator's
// ca.pem, the bundle VEXOREC_CA_FILE names): a certificate of another
// simulator's CA then counts as of another issuer.
Inspection InspectCertificate(X509* certificate, EVP_PKEY* key,
                              const std::string& simulator_cas = "");

// Judges a certificate request: its subject must be exactly C=AR, O, CN
// and serialNumber=CUIT with a valid check digit, its key RSA of 2048 bits
// or more.
Inspection InspectRequest(X509_REQ* request);

}  // namespace vexorec

#endif  // VEXOREC_CERT_INSPECT_H_
