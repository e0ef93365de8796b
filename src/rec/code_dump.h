// SPDX-License-Identifier: Apache-2.0
// The code-description dump: a reference table of an answer written as
// "code,description" lines.
#ifndef VEXOREC_REC_CODE_DUMP_H_
#define VEXOREC_REC_CODE_DUMP_H_

#include <cstddef>
#include <string>

#include "base/env.h"
#include "soap/xml_pairs.h"

namespace vexorec {

// For every pair after index `answer` (0-based) to the end of the list
// whose NAME is exactly CODIGO, appends to `file` (AppendLine) the line
// code + "," + the value of the pair that follows it, whatever that pair's
// name, both through LineValue (commas kept: the code comes first). The walk does not stop at the
// end of the table's element: later CODIGO pairs (an observation list, say) are written too. A
// CODIGO that is the very last pair has no following pair and is written as "code,". No pair, no
// line: a table without entries creates no file. Returns the number of lines written.
size_t DumpCodes(Env* env, const ResponsePairs& pairs, size_t answer, const std::string& file);

}  // namespace vexorec

#endif  // VEXOREC_REC_CODE_DUMP_H_
