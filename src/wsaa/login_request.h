// SPDX-License-Identifier: Apache-2.0
// The login ticket request (TRA): building, signing and sending it to WSAA,
// and storing WSAA's answer as the ticket file.
#ifndef VEXOREC_WSAA_LOGIN_REQUEST_H_
#define VEXOREC_WSAA_LOGIN_REQUEST_H_

#include <memory>
#include <string>

#include "core/settings.h"
#include "wsaa/cms_signer.h"

namespace vexorec {

// The instant of the local time `t` (in the zone `utc_offset_minutes` east
// of UTC) plus `hours`, as Argentina's time with its designator,
// "YYYY-MM-DDThh:mm:ss-03:00" (milliseconds dropped): AFIP reads the
// instant meant whatever the machine's zone.
std::string TicketTimeText(const DateTime& t, int utc_offset_minutes, int hours);

// The TRA text for the two times, with destination_dn, unique_id and
// service inserted as they are; every line ended by CR LF.
std::string BuildTra(const Settings& s, const std::string& generation_time,
                     const std::string& expiration_time);

// The message for a signer result other than kSigned, advice to delete the
// derived files included.
std::string SignerFailureText(SignResult result, const std::string& crt_file,
                              const std::string& key_file);

// Obtains a new ticket: prepares the PEM files when they are missing or
// older than the PKCS#12 file, writes "pedido_ticket.xml", signs it and
// keeps the signature in "firmado.tmp" (in process, or with the `openssl
// smime` command when SOLICITARTKT is "OPENSSL" in any case, which gets
// the request on its standard input, gives the signature on its standard
// output and the password in its environment; either opens an encrypted
// key with the certificate password), rewrites an unencrypted key file encrypted
// once it has signed (EncryptClearKeyFile), sends it with CallWsaa and
// stores the answer, fault or not, in `ticket_file` (content, byte 0x1A,
// mode 0600). What is sent is what this run signed: both ways sign the
// request text in memory, never a file read back, and the whole step holds
// an exclusive lock on "pedido_ticket.lock" in the user's private folder,
// so the user's runs never use each other's work files. The work files are 0600 and
// are deleted afterwards unless in debug mode (after a failure they stay).
// True when an answer was stored; false after a failure (the user has been
// told why; the ticket file is untouched).
bool RequestTicket(RunContext& run, const std::string& ticket_file, const std::string& cuit);

// Takes the exclusive lock on "pedido_ticket.lock" in the user's private
// folder (Env::PrivateFolder) that RequestTicketAnswer's caller holds,
// waiting for it as TakeOwnLock does (core/own_files.h); null, after a box
// saying why (NoPrivateFolderText when the user has no private folder),
// when it cannot be had.
std::unique_ptr<FileLock> LockTicketWork(RunContext& run);

// RequestTicket without the lock and the storing: the caller holds
// LockTicketWork's lock, and the answer, fault or not, is left in *answer
// (without the 0x1A) for the caller to judge and keep. False after a
// failure, as RequestTicket.
bool RequestTicketAnswer(RunContext& run, const std::string& cuit, std::string* answer);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_LOGIN_REQUEST_H_
