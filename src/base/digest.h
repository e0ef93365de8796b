// SPDX-License-Identifier: Apache-2.0
// The SHA-256 of a file's bytes, as the names of the files kept per
// certificate in the user's private folder carry it.
#ifndef VEXOREC_BASE_DIGEST_H_
#define VEXOREC_BASE_DIGEST_H_

#include <string>

namespace vexorec {

// The SHA-256 of `bytes`: 32 raw bytes, or "" when it cannot be computed.
std::string Sha256(const std::string& bytes);

// The SHA-256 of `bytes` in lower-case hexadecimal (64 characters), or ""
// when it cannot be computed.
std::string Sha256Hex(const std::string& bytes);

}  // namespace vexorec

#endif  // VEXOREC_BASE_DIGEST_H_
