// SPDX-License-Identifier: Apache-2.0
// The planting test's control: does what vexorec's start-up must keep
// from having any effect, with the restriction (argument "restricted") or
// without it (argument "plain"), in one process each: OpenSSL's
// initialisation with its configuration (as libraries ask for it) and the
// loading of dbghelp.dll by name. Without the restriction the planted
// openssl.cnf and DLLs are loaded, which shows that the plants are where
// Windows and OpenSSL look. Prints the folder OpenSSL has compiled in.
#include <openssl/crypto.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/load_restrictions.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "restricted") == 0 && !vexorec::RestrictLoading()) return 3;
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  LoadLibraryA("dbghelp.dll");
  std::printf("%s\n", OpenSSL_version(OPENSSL_DIR));
  return 0;
}
