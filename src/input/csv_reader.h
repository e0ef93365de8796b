// The waybill input from the two CSV files of the input folder.
#ifndef VEXOREC_INPUT_CSV_READER_H_
#define VEXOREC_INPUT_CSV_READER_H_

#include <string>
#include <vector>

#include "run/settings.h"

namespace vexorec {

// Reads CFILECABECERA into ACABENT and CFILEITEM into ACABITE with
// FPARSEARCH (input/csv_file.h), applying the header defaults (a 16-field
// header gets a 17th field "0", an empty 17th field becomes "0") and
// vexoptovtarec (CPTOVTADEFAULT replaces header field 1); true when both
// were read and accepted. Reports every problem with its boxes (shown in
// every mode) and, for wrong field counts, its error line. ACABENT keeps
// what the header file held even when its record is then refused.
bool LEODATOSENTRADACSV(RunContext& run);

}  // namespace vexorec

#endif  // VEXOREC_INPUT_CSV_READER_H_
