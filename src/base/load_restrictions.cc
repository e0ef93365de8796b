// SPDX-License-Identifier: Apache-2.0
#include "base/load_restrictions.h"

#include <openssl/crypto.h>

namespace vexorec {

bool RestrictLoading() {
  if (!RestrictLibrarySearch()) return false;
  // OpenSSL settles once per process whether its configuration is loaded:
  // after this, OPENSSL_INIT_LOAD_CONFIG (explicit or implied by the
  // library's own initialisation) finds that decision already taken. The
  // first call also settles that the library frees nothing at exit: a run
  // is one process, whose memory goes with it, and the clean-up cost a
  // twentieth of a query's instructions.
  return OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}

}  // namespace vexorec
