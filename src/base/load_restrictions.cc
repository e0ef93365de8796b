// SPDX-License-Identifier: Apache-2.0
#include "base/load_restrictions.h"

#include <openssl/crypto.h>

namespace vexorec {

bool RestrictLoading() {
  if (!RestrictLibrarySearch()) return false;
  // OpenSSL settles once per process whether its configuration is loaded:
  // after this, OPENSSL_INIT_LOAD_CONFIG (explicit or implied by the
  // library's own initialisation) finds that decision already taken.
  return OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
}

}  // namespace vexorec
