// SPDX-License-Identifier: Apache-2.0
#include "wsaa/private_ticket_file.h"

#include "base/sealed_file.h"

namespace vexorec {

// The store decides whose ticket a run uses: it is sealed under the user's
// key, so a file the user's own runs did not write is never taken.
bool ReadPrivateTicketFile(Env* env, const std::string& path, std::string* data) {
  return ReadSealedFile(env, path, data);
}

bool WritePrivateTicketFile(Env* env, const std::string& path, const std::string& data) {
  // A lost store costs the user WSAA's ten-minute refusal.
  return WriteSealedFile(env, path, data, Sync::kDurable);
}

}  // namespace vexorec
