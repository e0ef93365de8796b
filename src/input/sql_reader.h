// The waybill input from a database reached over ODBC.
#ifndef VEXOREC_INPUT_SQL_READER_H_
#define VEXOREC_INPUT_SQL_READER_H_

#include <string>

#include "run/settings.h"

namespace vexorec {

// Reads the header and item tables of the database named by CFILEDATABASE
// into ACABENT and ACABITE. `source_type` is "MYSQL", "MSSQL" or "ACCESS".
// True when connected and read; the connection stays open for the result
// table.
bool LEODATOSENTRADAMYSQL(RunContext& run, const std::string& source_type);

}  // namespace vexorec

#endif  // VEXOREC_INPUT_SQL_READER_H_
