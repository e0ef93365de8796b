// SPDX-License-Identifier: Apache-2.0
// A .csr file of any content: vexorec-cert's show must end normally with one
// of the tool's exit codes, whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cert_fuzz.h"

using namespace vexorec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunCertToolOn("x.csr", std::string(reinterpret_cast<const char*>(data), size),
                {{"show", "x.csr"}, {"show", "x.csr", "--lang", "en"}});
  return 0;
}
