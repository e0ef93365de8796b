// SPDX-License-Identifier: Apache-2.0
// WSAA's loginCms as the simulator performs it: verification of the signed
// login ticket request, AFIP's faults, access tickets in AFIP's shape, and
// the check of a ticket's token and sign when a business call presents it.
#ifndef AFIPSIM_WSAA_H_
#define AFIPSIM_WSAA_H_

#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "store.h"
#include "xml.h"

namespace afipsim {

struct WsaaConfig {
  bool production = false;
  // A certificate that obtained a still valid ticket for a service within
  // this window is refused another one; 0 turns the rule off.
  int64_t reuse_window_ms = 10 * 60 * 1000;
  std::string hostname = "wsaahomo-sim";
};

// An HTTP answer: status and body (text/xml, UTF-8).
struct SoapAnswer {
  int status = 200;
  std::string body;
};

// The destination DN of the environment's WSAA and the ticket source text.
std::string WsaaDestinationDn(bool production);
std::string WsaaSourceDn(bool production);

// A WSAA fault in AFIP's (Axis) shape: HTTP 500, one line.
SoapAnswer WsaaFault(const std::string& code, const std::string& text, const std::string& hostname,
                     bool login_fault = true);

class Wsaa {
 public:
  // ca_cert: the only trusted issuer; ticket_key: signs the tickets' tokens.
  // All pointers must outlive the object.
  Wsaa(X509* ca_cert, EVP_PKEY* ticket_key, Store* store, const Clock* clock, WsaaConfig config);
  ~Wsaa();

  // Answers one loginCms POST.
  SoapAnswer LoginCms(bool has_soap_action, const std::string& body);

  // Outcome of presenting a token and sign for a business service.
  struct Access {
    bool ok = false;
    std::string error;  // fault text when not ok
  };
  // Checks that token and sign were issued here, are current, are for
  // service, and that cuit is among the represented CUITs.
  Access Check(const std::string& token, const std::string& sign, const std::string& service,
               const std::string& cuit) const;

 private:
  SoapAnswer Fault(const std::string& code, const std::string& text) const;
  SoapAnswer IssueTicket(X509* signer, const std::string& service,
                         const std::vector<std::string>& relations);

  X509* ca_cert_;
  EVP_PKEY* ticket_key_;
  Store* store_;
  const Clock* clock_;
  WsaaConfig config_;
  std::unique_ptr<Schema> tra_schema_;
};

}  // namespace afipsim

#endif  // AFIPSIM_WSAA_H_
