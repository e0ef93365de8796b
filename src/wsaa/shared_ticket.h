// SPDX-License-Identifier: Apache-2.0
// The per-user ticket store: the last ticket WSAA gave for one certificate
// (its file's exact bytes) in one mode, kept in the user's private folder
// so that all of the user's runs, for any CUIT the certificate acts for and
// in any output folder, use one login. It also remembers when WSAA last
// refused a login because a ticket had just been given.
#ifndef VEXOREC_WSAA_SHARED_TICKET_H_
#define VEXOREC_WSAA_SHARED_TICKET_H_

#include <cstdint>
#include <string>

#include "base/env.h"

namespace vexorec {

// Where the store of one certificate and mode lives: its file and the lock
// file runs hold while they read it, log in and store the answer.
struct SharedTicketPlace {
  std::string file;  // "" when there is no store (see SharedTicketPlaceFor)
  std::string lock;
};

// PrivateFolder() + "ticket_" + the SHA-256 of `certificate`, the
// certificate file's bytes, in lower-case hex + "_prod.tkt" for server type
// "P", else "_test.tkt"; the lock is that name + ".lock". Both empty when
// `certificate` is null (the file could not be read) or the user has no
// private folder.
SharedTicketPlace SharedTicketPlaceFor(Env* env, const std::string* certificate,
                                       const std::string& server_type);

struct SharedTicket {
  // WSAA's answer that gave the ticket, as the ticket file holds it
  // (without the 0x1A); empty when none is kept.
  std::string answer;
  // The instant (ms since the epoch, UTC) of WSAA's last refusal because a
  // ticket had just been given; 0 when none was recorded.
  int64_t refused_at_ms = 0;
};

// Reads the store file; false (and *out empty) when there is none or it is
// not one this program wrote.
bool LoadSharedTicket(Env* env, const std::string& file, SharedTicket* out);
// Writes the store file (owner-only, atomically); false when it failed.
bool SaveSharedTicket(Env* env, const std::string& file, const SharedTicket& ticket);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_SHARED_TICKET_H_
