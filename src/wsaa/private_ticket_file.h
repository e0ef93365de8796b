// SPDX-License-Identifier: Apache-2.0
// The one way in and out of the per-user ticket store's files: every read
// and write of that store passes through this pair, so that the store's
// file format and its protection are decided in one place.
#ifndef VEXOREC_WSAA_PRIVATE_TICKET_FILE_H_
#define VEXOREC_WSAA_PRIVATE_TICKET_FILE_H_

#include <string>

#include "base/env.h"

namespace vexorec {

// Reads the store file at `path` (in the user's private folder) into
// *data. False when it is missing, cannot be read, or is not a file this
// user's runs wrote (Env::ReadOwnFile, and a seal under the user's key:
// base/sealed_file.h); the caller then treats the store as empty.
bool ReadPrivateTicketFile(Env* env, const std::string& path, std::string* data);

// Replaces the store file at `path` with `data` and its seal, atomically
// and for the user only (mode 0600). False when it could not be written.
bool WritePrivateTicketFile(Env* env, const std::string& path, const std::string& data);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_PRIVATE_TICKET_FILE_H_
