// SPDX-License-Identifier: Apache-2.0
// The private-key file at rest: the key cut from the PKCS#12 file lies on
// disk encrypted with the certificate password whenever there is one.
#ifndef VEXOREC_WSAA_KEY_FILE_H_
#define VEXOREC_WSAA_KEY_FILE_H_

#include <string>

#include "base/env.h"
#include "wsaa/openssl_util.h"

namespace vexorec {

// The content of a private-key file for `key`: its PKCS#8 PEM block followed
// by CR LF, encrypted under `password` (AES-256-CBC, "ENCRYPTED PRIVATE
// KEY") when there is one; with no password the block is unencrypted, as
// the user chose. "" when the library cannot write the key.
std::string KeyFileText(EVP_PKEY* key, const std::string& password);

// When `password` is not empty and the file at `path` holds a private key
// that opens without one (as earlier versions left it), replaces the file
// with KeyFileText under `password`: atomically, mode 0600. Any other file
// (encrypted already, unreadable, missing, not the user's own as
// Env::ReadOwnFile judges) is left as it is. True when the
// file was rewritten.
bool EncryptClearKeyFile(Env* env, const std::string& path, const std::string& password);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_KEY_FILE_H_
