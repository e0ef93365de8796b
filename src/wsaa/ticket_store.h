// SPDX-License-Identifier: Apache-2.0
// The access-ticket store: WSAA's last answer kept per issuer and mode, and
// the judgement whether it can be reused.
#ifndef VEXOREC_WSAA_TICKET_STORE_H_
#define VEXOREC_WSAA_TICKET_STORE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "core/operation_state.h"
#include "core/settings.h"

namespace vexorec {

// Ticket files of fewer characters than this hold a rejected request.
inline constexpr size_t kShortTicketFile = 1200;
// A ticket with this much validity left, or less, is renewed.
inline constexpr int64_t kRenewalMarginMs = 10 * 60 * 1000;
// For this long after giving a ticket WSAA refuses another login with the
// same certificate for the same service ("El CEE ya posee un TA valido").
inline constexpr int64_t kLoginRefusalWindowMs = 10 * 60 * 1000;

// The milliseconds that the ticket stored as `text` (a ticket file's
// content without its 0x1A) has left at the instant `now_ms`: up to the
// instant its expirationTime names, read with its zone designator (a time
// without one is Argentina's, as AFIP reads it); negative once past.
// nullopt when the text is short, holds a fault, or lacks token, sign or a
// readable expirationTime.
std::optional<int64_t> TicketMsLeft(const std::string& text, int64_t now_ms);

// Leaves in op.token and op.sign the token and sign of an accepted ticket
// and returns true. A ticket is taken, in this order, from `ticket_file`
// (read back with Env::ReadOwnFile; one that is not the user's own counts
// as missing, and is removed, or, when the folder does not let it go, left
// with a box saying that the ticket is kept in the store alone; a ticket
// there counts only when it is the one the store of the run's certificate
// and mode holds or, with no good ticket in that store, when WSAA's answer
// names `cuit` or the certificate's CUIT and the WSAA of the run's mode),
// from the per-user store of the run's certificate file and mode
// (SharedTicketPlaceFor; copied into `ticket_file` as far as the folder
// lets), or from a new login. The run goes on with the ticket it read or
// obtained, whether or not `ticket_file` could be written. A login is made holding the store's lock
// and the work-file lock, after reading both again (another run may have just stored a ticket); a
// new ticket goes to both; a fault goes to `ticket_file` only when neither holds a ticket that is
// still valid (such a ticket is then used, however little time it has left); WSAA's refusal because
// it has just given a ticket is recorded in the store with its instant. The file is then judged: a
// short file is a rejected request, a long one with a fault string a failed request (each explained
// and offered for a retry, which deletes the file and logs in again), a ticket without token or
// sign is offered for a retry, one without expiration ends the call, and one with kRenewalMarginMs
// or less left is renewed. A refusal because a ticket was just given, in a run nobody attends
// (Env::CanAnswer), is not asked about: once kLoginRefusalWindowMs has passed since it (the store's
// record, else the ticket file's time) the run logs in again by itself,
// before that it gives up. Whenever the run gives up on such a refusal,
// op.login_accepted_after tells when a login will be accepted. Returns
// false when a login fails, the user declines a retry, or renewals keep
// producing expired tickets.
// True when WSAA's `answer` is its refusal because it has just given a
// ticket for the certificate.
bool IsRecentLoginRefusal(const std::string& answer);

// Deletes `ticket_file` when it holds WSAA's fault (a fault string, no
// token) instead of a ticket, so that no later run takes it for one; the
// refusal because a ticket has just been given stays, as it tells later
// runs when a login is accepted again, and so does a damaged file or an
// answer of another kind, which the user is asked about. Called once a failed
// GetAccessTicket has been told.
void DiscardFaultAnswer(Env* env, const std::string& ticket_file);

// The second error line of a login WSAA refused because the request's
// destination is not its own: the server of VEXOREC_WSAA_URL (or the
// mode's) is the other mode's.
std::string OtherModeLine(const Settings& s);

bool GetAccessTicket(RunContext& run, OperationState& op, const std::string& ticket_file,
                     const std::string& cuit);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_TICKET_STORE_H_
