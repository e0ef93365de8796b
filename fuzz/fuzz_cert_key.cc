// SPDX-License-Identifier: Apache-2.0
// A .key file of any content: vexorec-cert's pfx and show --key must end
// normally with one of the tool's exit codes, whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cert/iteration_count.h"
#include "cert_fuzz.h"

using namespace vexorec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (KeyIterations(bytes) > kCertFuzzIterations) return 0;
  RunCertToolOn(
      "x.key", bytes,
      {{"pfx", "--key", "x.key", "--cert", "mine.crt", "--out", "x.pfx", "--force",
        "--password-file", "clave.txt"},
       {"show", "mine.crt", "--key", "x.key", "--password-file", "clave.txt", "--lang", "en"},
       {"show", "x.key"}});
  return 0;
}
