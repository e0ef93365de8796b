// SPDX-License-Identifier: Apache-2.0
// The waybill input from the two CSV files of the input folder.
#ifndef VEXOREC_INPUT_CSV_READER_H_
#define VEXOREC_INPUT_CSV_READER_H_

#include <string>
#include <vector>

#include "core/settings.h"

namespace vexorec {

// Reads header_csv into headers and items_csv into items with
// ReadDelimitedFile (input/csv_file.h), applying the header defaults (a 16-field
// header gets a 17th field "0", an empty 17th field becomes "0") and
// vexoptovtarec (default_punto_emision replaces header field 1); true when both
// were read and accepted. A field holding a byte XML cannot carry is
// refused (RefuseUnsendable). Reports every problem with its boxes (shown in
// every mode) and, for wrong field counts, its error line. headers keeps
// what the header file held even when its record is then refused.
bool ReadCsvInput(RunContext& run);

// The header file alone, read and checked as ReadCsvInput does (a trip
// change needs no items).
bool ReadCsvHeader(RunContext& run);

}  // namespace vexorec

#endif  // VEXOREC_INPUT_CSV_READER_H_
