// SPDX-License-Identifier: Apache-2.0
// The simulator's state folder: its CA, the HTTPS server certificate, the
// key that signs access tickets, the database, the endpoint file and the
// admin token.
#ifndef AFIPSIM_STATE_H_
#define AFIPSIM_STATE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "files.h"
#include "pki.h"
#include "store.h"

namespace afipsim {

struct StatePaths {
  explicit StatePaths(const std::string& dir);
  std::string dir, ca_cert, ca_key, server_cert, server_key, ticket_key, database, endpoint,
      admin_token;
};

// Key material loaded from the state folder.
struct Authority {
  X509Ptr ca_cert;
  EvpPkeyPtr ca_key;
  EvpPkeyPtr ticket_key;
};

// Creates the folder (open to its owner only) and, when missing, the CA and the ticket
// key; loads them into *out. now_s dates a new CA. False with *error set
// when the folder or a file cannot be made or read.
bool EnsureState(const StatePaths& paths, int64_t now_s, Authority* out, std::string* error);

// The database record that registers `cert`, issued to `cuit` under
// `alias`, for `services`, acting for itself and for `represents`.
CertRecord CertificateRecord(X509* cert, const std::string& cuit, const std::string& alias,
                             const std::vector<std::string>& represents,
                             const std::vector<std::string>& services);

// Writes a server certificate for the given host names and addresses,
// signed by the CA, creating the server key when missing.
bool WriteServerCertificate(const StatePaths& paths, const Authority& authority,
                            const std::vector<std::string>& names, int64_t now_s,
                            std::string* error);

// Writes a new random admin token (64 hex digits) into the state folder,
// readable by its owner only; the token in *token.
bool WriteAdminToken(const StatePaths& paths, std::string* token, std::string* error);
// The token a running simulator wrote into the state folder.
bool ReadAdminToken(const StatePaths& paths, std::string* token);

}  // namespace afipsim

#endif  // AFIPSIM_STATE_H_
