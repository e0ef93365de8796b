// SPDX-License-Identifier: Apache-2.0
#include "base/digest.h"

#include <openssl/evp.h>

namespace vexorec {

// Hashes a byte string with OpenSSL's one-call digest and spells the result in hex. A failed hash
// is an empty string, so the hex loop then adds nothing.
std::string Sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr)) return "";
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string Sha256Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : Sha256(bytes)) {
    // High half first: byte 0xA7 becomes "a7".
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

}  // namespace vexorec
