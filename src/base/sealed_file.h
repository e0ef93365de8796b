// SPDX-License-Identifier: Apache-2.0
// Files of the user's private folder (Env::PrivateFolder) that a run takes
// as its own only when this user's runs wrote them: each carries an HMAC
// (SHA-256) of its name and content under a random key of the user's, kept
// owner-only in that folder ("seal.key", 32 bytes of the system's
// generator, made by the first write). Anyone else, who cannot read the
// key, cannot make a file that passes, even knowing everything the content
// is made of; a file copied to another name does not pass either.
#ifndef VEXOREC_BASE_SEALED_FILE_H_
#define VEXOREC_BASE_SEALED_FILE_H_

#include <string>

#include "base/env.h"

namespace vexorec {

// Replaces the file at `path` (a file of the private folder) with `data`
// and its seal, as Env::WriteFile does (with `sync`), owner-only (0600).
// Makes the user's key first when there is none (written durably: every
// sealed file rests on it). False when there is no private folder, no key
// could be had or the file could not be written.
bool WriteSealedFile(Env* env, const std::string& path, const std::string& data,
                     Sync sync = Sync::kNone);

// The content WriteSealedFile stored at `path`, into *data. False (with
// *data empty) when the file is missing, fails Env::ReadOwnFile, is not a
// sealed file, or its seal does not verify under the user's key (or the
// user has none): such a file reads as no file.
bool ReadSealedFile(Env* env, const std::string& path, std::string* data);

}  // namespace vexorec

#endif  // VEXOREC_BASE_SEALED_FILE_H_
