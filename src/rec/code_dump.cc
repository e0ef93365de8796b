// SPDX-License-Identifier: Apache-2.0
#include "rec/code_dump.h"

#include "core/output_files.h"

namespace vexorec {

// Walks the pairs behind the answer's index and appends one line per CODIGO, pairing it with its
// neighbour by position.
size_t DumpCodes(Env* env, const ResponsePairs& pairs, size_t answer, const std::string& file) {
  size_t lines = 0;
  for (size_t i = answer + 1; i < pairs.size(); ++i) {
    if (pairs[i].first != "CODIGO") continue;
    // Both branches yield a temporary string, which the reference keeps alive for this pass; the
    // bounds check covers a CODIGO in last place.
    const std::string& description = i + 1 < pairs.size() ? pairs[i + 1].second : "";
    AppendLine(env, file, LineValue(pairs[i].second) + "," + LineValue(description));
    ++lines;
  }
  return lines;
}

}  // namespace vexorec
