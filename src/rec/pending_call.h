// SPDX-License-Identifier: Apache-2.0
// The record of a call that changes something at AFIP, kept in the output
// folder from just before the call is sent until its outcome is known, so
// that a later run of the same command for the same transaction learns
// what became of it instead of acting twice.
#ifndef VEXOREC_REC_PENDING_CALL_H_
#define VEXOREC_REC_PENDING_CALL_H_

#include <string>
#include <string_view>

#include "core/settings.h"

namespace vexorec {

// What a state-changing call sent, as far as finding out its fate needs it.
struct PendingCall {
  std::string operation;     // the service operation ("generarRemito")
  std::string key;           // the transaction: the ERP's request id (generate) or the waybill code
  std::string request_id;    // idReq sent (generate), as sent
  std::string waybill_code;  // codRemito sent (the others)
  std::string action;        // what was asked: "A"/"D", a reception state, a contingency type
  std::string fingerprint;   // of the request body as the ERP gave it (Fingerprint)
  std::string time;          // when it was sent, "YYYY-MM-DD hh:mm:ss" (local)
};

// A short fingerprint (16 hex digits, FNV-1a) of `text`: two commands for
// the same transaction with the same content have the same one.
std::string Fingerprint(std::string_view text);

// The record's file: output folder + "vexopend_" + cuit + "_test" (or
// "_prod" for server type "P") + "_" + operation + "_" + key (+ "_" +
// action, when there is one) + ".txt", the
// key's characters other than letters, digits and '-' written as "_XX"
// (hexadecimal), so that any key names one file of that folder.
std::string PendingCallFile(const Settings& s, const std::string& cuit,
                            const std::string& server_type, const PendingCall& call);

// The copy of the record `file` kept in the user's private folder (its
// name there is the record's own), or "" when there is no private folder.
// Another user who may delete the output folder's record cannot reach it.
std::string PendingCallCopy(Env* env, const std::string& file);

// Writes the record, atomically and for the user only (Env::WriteFile,
// 0600): one "name=value" line each (operacion, clave, idReq, codRemito,
// accion, huella, hora). The output folder's record is written durably
// (Sync::kDurable: it must outlive a power cut while the call is on its
// way); the private copy is written whole, without a flush, or durably
// when it is the only one (the output folder's could not be written, as
// on a full or read-only disk). False when neither could be written
// durably; *error_number is then the DOS error of the output folder's.
bool SavePendingCall(Env* env, const std::string& file, const PendingCall& call, int* error_number);

// Reads a record back (Env::ReadOwnFile only: a file planted by someone
// else never steers a run): the output folder's, else its private copy.
// False when there is none, it cannot be read or it fails the owner check;
// *foreign (when given) is then true when a file at the output folder's
// name exists and fails the check.
bool LoadPendingCall(Env* env, const std::string& file, PendingCall* call, bool* foreign = nullptr);

// Removes the record and its private copy: its outcome is written.
void DropPendingCall(Env* env, const std::string& file);

}  // namespace vexorec

#endif  // VEXOREC_REC_PENDING_CALL_H_
