// SPDX-License-Identifier: Apache-2.0
// The business SOAP transport: one POST of a REC request.
#ifndef VEXOREC_SOAP_TRANSPORT_H_
#define VEXOREC_SOAP_TRANSPORT_H_

#include <optional>
#include <string>

#include "core/settings.h"

namespace vexorec {

// Posts `request` (the run's code page) to rec_url with the SOAP action,
// converting to UTF-8 and the answer back to the run's code page. Returns the
// body with every "><" replaced by ">\r\n<", "" for an empty body, or
// nothing when the exchange failed (after its box). An answer over
// kMaxAnswerBytes also gives nothing, after its box and error line.
// `repeatable` marks a request that only reads (see PostSoap).
// `may_have_arrived`, when given, is set to true when no whole answer came
// back although the request may have reached the server (the connection
// broke or timed out after it was open, or the answer was too large), and
// to false otherwise (answered, or refused before anything was sent: no
// connection, a failed TLS handshake, no client).
std::optional<std::string> PostRecRequest(RunContext& run, const std::string& request,
                                          const std::string& soap_action = "NONE",
                                          bool repeatable = false,
                                          bool* may_have_arrived = nullptr);

}  // namespace vexorec

#endif  // VEXOREC_SOAP_TRANSPORT_H_
