// SPDX-License-Identifier: Apache-2.0
// WSAA answers for tests: a loginCms answer carrying a ticket (as WSAA sends
// it, and as the ticket file stores it), WSAA's faults, and a ticket file
// that the ticket store accepts without any network.
#ifndef VEXOREC_WSAA_TEST_TICKET_H_
#define VEXOREC_WSAA_TEST_TICKET_H_

#include <string>

#include "base/env.h"

namespace vexorec {

inline constexpr const char* kTestSign = "c2lnbi1vZi10aGUtdGVzdC10aWNrZXQ=";

// The token of a test ticket for `cuit`: the base64 of a login document,
// long enough (more than 800 characters) for a stored answer to be judged
// a ticket.
std::string TestToken(const std::string& cuit);

// The HTTP body of WSAA's loginCms answer on one line, the ticket escaped
// inside loginCmsReturn as WSAA does. `expiration` is the ticket's local
// expiration (written with zone -03:00); generation lies 12 hours before.
std::string WsaaTicketAnswer(const std::string& cuit, const DateTime& expiration,
                             const std::string& token, const std::string& sign = kTestSign);

// The HTTP body of a WSAA SOAP fault.
std::string WsaaFaultAnswer(const std::string& faultstring,
                            const std::string& faultcode = "ns1:coe.alreadyAuthenticated");

// What the ticket file holds for such an answer (decoded and line-broken as
// the WSAA call returns it), without the final 0x1A byte.
std::string StoredTicketText(const std::string& http_body);

// Writes a valid ticket file for `cuit` where the session set-up looks for
// it: path_out + "vexorec_" + cuit + "_test.tkt" (server type other than
// "P") or "_prod.tkt", content and byte 0x1A, mode 0600. The token is
// TestToken(cuit), the sign kTestSign. With an expiration in a later clock
// hour than the test clock (TestEnv's default is 2022-05-11 12:41), the
// ticket store accepts it without calling WSAA (it names `cuit` and, in
// production, production's WSAA). Returns the file name.
std::string WriteTestTicket(Env* env, const std::string& path_out, const std::string& cuit,
                            const std::string& server_type, const DateTime& expiration);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_TEST_TICKET_H_
