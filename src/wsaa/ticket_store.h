// The access-ticket store: WSAA's last answer kept per issuer and mode, and
// the judgement whether it can be reused.
#ifndef VEXOREC_WSAA_TICKET_STORE_H_
#define VEXOREC_WSAA_TICKET_STORE_H_

#include <cstdint>
#include <string>

#include "core/operation_state.h"
#include "core/settings.h"

namespace vexorec {

// Ticket files of fewer characters than this hold a rejected request.
inline constexpr size_t kShortTicketFile = 1200;
// A ticket whose expiry difference is this or less counts as expired.
inline constexpr int64_t kExpiryMargin = 1000000;

// `path_out` + "vexorec_" + CUIT + "_prod.tkt" for server type "P", else
// "_test.tkt".
std::string TicketFileName(const std::string& path_out, const std::string& cuit,
                           const std::string& server_type);

// The file of the TLS sessions kept for the next run of the same issuer and
// mode: TicketFileName's name with ".tls" for ".tkt".
std::string TlsSessionFileName(const std::string& path_out, const std::string& cuit,
                               const std::string& server_type);

// The expiration value (as the ticket reader gives it, "YYYY-MM-DD
// hh:mm:ss.fff") without its "-", blanks, "/", ":" and ".", read as a whole
// number from its leading digits, minus `now` as the 17-digit number
// YYYYMMDDhhmmssfff. Digit strings, not times, are compared: within one
// clock hour 1,000,000 is ten minutes, across an hour boundary it is far
// less. Exact integer arithmetic; an absurdly long number saturates.
int64_t ExpiryDifference(const std::string& expiration, const DateTime& now);

// Leaves in op.token and op.sign the token and sign of an accepted ticket
// and returns true. Reads `ticket_file` (requesting a ticket first when it is
// missing) and judges it: a short file is a rejected request, a long one
// with a fault string a failed request (each explained and offered for a
// retry, which deletes the file and requests again), a ticket without token
// or sign is offered for a retry, one without expiration ends the call, and
// one whose ExpiryDifference is kExpiryMargin or less is renewed. Returns
// false when a request fails, the user declines a retry, or renewals keep
// producing expired tickets.
bool GetAccessTicket(RunContext& run, OperationState& op, const std::string& ticket_file,
                     const std::string& cuit);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_TICKET_STORE_H_
