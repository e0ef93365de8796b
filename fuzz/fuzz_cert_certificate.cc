// SPDX-License-Identifier: Apache-2.0
// A .crt file of any content: vexorec-cert's show, check and pfx must end
// normally with one of the tool's exit codes, whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cert_fuzz.h"

using namespace vexorec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunCertToolOn("x.crt", std::string(reinterpret_cast<const char*>(data), size),
                {{"show", "x.crt"},
                 {"check", "--mode", "0", "x.crt", "--key", "mine.key", "--lang", "en"},
                 {"pfx", "--key", "mine.key", "--cert", "x.crt", "--out", "x.pfx", "--force",
                  "--password-file", "clave.txt"}});
  return 0;
}
