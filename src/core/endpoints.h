// SPDX-License-Identifier: Apache-2.0
// AFIP's two services for a mode, and the names the login request carries:
// decided once at the start of a run and read, never changed, below it.
#ifndef VEXOREC_CORE_ENDPOINTS_H_
#define VEXOREC_CORE_ENDPOINTS_H_

#include <string>

#include "base/env.h"

namespace vexorec {

// The two services of the mode and the names the login request carries.
struct Endpoints {
  std::string rec_url;
  std::string wsaa_url;
  std::string service;  // "wsremcarne"
  std::string unique_id;
  std::string destination_dn;
};

// The endpoints for the server type ("P" production, anything else
// testing): AFIP's published hosts, the service "wsremcarne" and the login's
// unique id. VEXOREC_REC_URL and VEXOREC_WSAA_URL, when set to a non-blank
// text, replace the URLs of both modes.
Endpoints EndpointsFor(Env* env, const std::string& server_type);

}  // namespace vexorec

#endif  // VEXOREC_CORE_ENDPOINTS_H_
