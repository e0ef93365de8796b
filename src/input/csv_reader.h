// The waybill input from the two CSV files of the input folder.
#ifndef VEXOREC_INPUT_CSV_READER_H_
#define VEXOREC_INPUT_CSV_READER_H_

#include <string>
#include <vector>

#include "run/settings.h"

namespace vexorec {

// Reads CFILECABECERA into ACABENT and CFILEITEM into ACABITE, applying the
// header defaults; true when both were read and accepted. Reports every
// problem with its boxes and error lines.
bool LEODATOSENTRADACSV(RunContext& run);

}  // namespace vexorec

#endif  // VEXOREC_INPUT_CSV_READER_H_
