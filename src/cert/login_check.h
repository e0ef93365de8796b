// SPDX-License-Identifier: Apache-2.0
// A WSAA login with a certificate, through the very code vexorec uses to
// obtain its access ticket, and the diagnosis of its outcome.
#ifndef VEXOREC_CERT_LOGIN_CHECK_H_
#define VEXOREC_CERT_LOGIN_CHECK_H_

#include <string>
#include <vector>

#include "base/env.h"

namespace vexorec {

struct LoginCheckRequest {
  int mode = 0;  // 0 homologation, 1 production
  // Either a PKCS#12 file (with its password) ...
  std::string pkcs12;
  std::string password;
  // ... or, when pkcs12 is empty, a certificate and its key (PEM; an
  // encrypted key is opened with `password`).
  std::string certificate_pem;
  std::string key_pem;
  std::string cuit;  // the certificate's CUIT
  // The folder that receives an obtained ticket under the name vexorec
  // looks for in its output folder; "" for the working folder.
  std::string out_dir;
};

struct LoginCheckOutcome {
  // "ok", or the advice id of the failure (cert/advice.h).
  std::string diagnosis;
  std::string wsaa_url;
  std::string faultcode, faultstring;  // WSAA's fault, when it sent one
  std::string expiration;              // of the ticket obtained
  std::string ticket_file;             // where it was stored
  // True when a stored ticket still valid was reported instead of asking
  // WSAA for another (which WSAA would refuse while that one is valid).
  bool reused = false;
  std::vector<std::string> details;  // texts of the client's boxes, UTF-8
};

// Sets up a run of the client for the mode (endpoints as vexorec picks them,
// VEXOREC_WSAA_URL and VEXOREC_CA_FILE included) and asks WSAA for a new
// ticket for wsremcarne with RequestTicket. Work files go into out_dir
// under names of their own and are removed afterwards. The key file among
// them follows the client's own rule: encrypted under `password` when there
// is one (a certificate with its key is checked with the key's password). A ticket obtained is
// stored as out_dir/vexorec_CUIT_test.tkt (mode 0) or _prod.tkt (mode 1), so the next vexorec run
// with that output folder reuses it instead of asking WSAA again (WSAA would refuse a second ticket
// while this one is valid); a refusal leaves any stored ticket alone.
//
// A PKCS#12 file is checked through the same per-user ticket store as
// vexorec's runs (SharedTicketPlaceFor, under the store's lock): when the
// store holds a ticket of the certificate and mode with more than
// kRenewalMarginMs left, that ticket is reported (`reused`) and left in
// the folder's ticket file too, and WSAA is not asked; a new ticket
// goes to both, and WSAA's refusal because a ticket was just given is
// recorded in the store as a run records it. No fault is ever stored as a
// ticket.
LoginCheckOutcome CheckLogin(Env* env, const LoginCheckRequest& request);

}  // namespace vexorec

#endif  // VEXOREC_CERT_LOGIN_CHECK_H_
