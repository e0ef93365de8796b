// SPDX-License-Identifier: Apache-2.0
// Any bytes through the code-page conversions of the HTTP boundary: neither
// direction may fail, and a conversion from UTF-8 keeps every printable
// ASCII byte of the input, in order (a stray byte must not swallow the
// markup after it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/codepage.h"

using namespace vexorec;

namespace {

std::string PrintableAscii(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '?') out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* charset : {"CP437", "CP850"}) {
    std::string single = FromUtf8(bytes, charset);
    if (PrintableAscii(single) != PrintableAscii(bytes)) std::abort();
    if (single.size() > bytes.size()) std::abort();
    ToUtf8(bytes, charset);
  }
  ToUtf8(bytes, "ISO-8859-1");
  return 0;
}
