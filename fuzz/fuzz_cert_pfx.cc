// SPDX-License-Identifier: Apache-2.0
// A .pfx file of any content: vexorec-cert's show and check must end
// normally with one of the tool's exit codes, whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cert/iteration_count.h"
#include "cert_fuzz.h"

using namespace vexorec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* password : {"", kCertFuzzPassword}) {
    if (Pkcs12Iterations(bytes, password, kCertFuzzIterations) > kCertFuzzIterations) return 0;
  }
  RunCertToolOn(
      "x.pfx", bytes,
      {{"show", "x.pfx", "--password-file", "clave.txt"},
       {"check", "--mode", "0", "x.pfx", "--password-file", "clave.txt", "--lang", "en"}});
  return 0;
}
