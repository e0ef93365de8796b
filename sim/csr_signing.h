// SPDX-License-Identifier: Apache-2.0
// What AFIP's certificate self-service does with a certificate request,
// against the simulator's CA: the request's subject is checked as AFIP
// checks it, the certificate is signed and registered for its services.
#ifndef AFIPSIM_CSR_SIGNING_H_
#define AFIPSIM_CSR_SIGNING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace afipsim {

struct SignCsrOptions {
  std::string state_dir = "afip-sim-state";
  std::string csr;                      // PEM certificate request
  std::string out;                      // PEM certificate written here
  std::vector<std::string> represents;  // further CUITs it may act for
  std::vector<std::string> services = {"wsremcarne"};
  std::optional<int64_t> valid_from_s;  // default: the moment of signing
  int days = 730;
};

// The reason AFIP's page refuses a request's subject, "" when it accepts it.
// The subject must consist of exactly C=AR, O=<organisation>,
// CN=<alias> and serialNumber=CUIT <11 digits, valid check digit>, each
// once and none empty; the request must be signed by its own key, an RSA
// key of 2048 bits or more.
std::string CsrRefusal(const std::string& csr_pem);

// Checks the request (CsrRefusal), signs a certificate for its key with the
// state folder's CA, writes it as PEM to options.out and registers it for
// options.services on behalf of its CUIT and options.represents. False with
// *error set otherwise; nothing is written or registered then.
bool SignCertificateRequest(const SignCsrOptions& options, std::string* error);

}  // namespace afipsim

#endif  // AFIPSIM_CSR_SIGNING_H_
