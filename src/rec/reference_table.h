// SPDX-License-Identifier: Apache-2.0
// One reference table of the service fetched with its own call and
// exchange files and written as a code-description file of the output
// folder: the seven tables of the dump (T) and the provinces (P).
#ifndef VEXOREC_REC_REFERENCE_TABLE_H_
#define VEXOREC_REC_REFERENCE_TABLE_H_

#include "core/settings.h"

namespace vexorec {

struct ReferenceTable {
  const char* operation;
  const char* xml_name;     // middle part of the exchange file names
  const char* answer_pair;  // looked up by name
  const char* output_file;  // in the output folder
  const char* undetermined;
};

// How a table's fetch ended.
enum class TableFetch {
  kFailed,        // the exchange failed (reported): nothing written
  kUndetermined,  // no answer pair: `undetermined` in a box unless silent and as an error line
  kWritten,       // the code-description dump ran (a table without entries creates no file)
};

// The exchange of `table` (session set-up, request "rem:<operation>Request"
// with no body lines, input folder + "pedido_" / "respuesta_" + xml_name +
// "_" + CUIT + ".xml") and its output: the code-description dump from the
// answer pair into output folder + output_file, or the undetermined answer.
// The caller deletes the old output file first.
TableFetch FetchReferenceTable(RunContext& run, const ReferenceTable& table);

}  // namespace vexorec

#endif  // VEXOREC_REC_REFERENCE_TABLE_H_
