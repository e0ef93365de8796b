// Entity decoding, tag breaking and the XML walk over any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "soap/soap_text.h"
#include "soap/xml_pairs.h"

using namespace vexorec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string decoded = DecodeEntities(text);
  std::string broken = BreakTags(decoded);
  WalkXml(broken);
  ValueRule(text);
  return 0;
}
