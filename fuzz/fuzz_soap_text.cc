// SPDX-License-Identifier: Apache-2.0
// Entity and character-reference decoding, tag breaking and the XML walk
// over any bytes: a decoded text never grows, and the walk with a filter
// lists exactly the pairs of the whole walk that the filter accepts.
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
  bool whole = false, filtered_whole = false;
  const ResponsePairs all = WalkXml(broken, &whole);
  auto keep = [](std::string_view name) { return !name.empty() && name[0] < 'N'; };
  const ResponsePairs kept = WalkXml(broken, &filtered_whole, keep);
  ResponsePairs expected;
  for (const ResponsePair& pair : all) {
    if (keep(pair.first)) expected.push_back(pair);
  }
  if (kept != expected || whole != filtered_whole) __builtin_trap();
  std::string references = text;
  DecodeCharacterReferences(&references);
  if (references.size() > text.size()) __builtin_trap();
  ValueRule(text);
  return 0;
}
