// SPDX-License-Identifier: Apache-2.0
// cpp-httplib for the simulator, with OpenSSL told first to read no
// configuration file. cpp-httplib initializes OpenSSL from a static object
// of every file that includes it (header-only, as on Windows), before main
// runs and with the configuration file loaded; OpenSSL decides that once,
// on its first initialization. The object below comes first in each such
// file, so its call is the first.
#ifndef AFIPSIM_HTTP_H_
#define AFIPSIM_HTTP_H_

#include <openssl/crypto.h>

namespace afipsim {
namespace {
[[maybe_unused]] const int kOpensslWithoutConfig =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}  // namespace
}  // namespace afipsim

#include <httplib.h>

#endif  // AFIPSIM_HTTP_H_
