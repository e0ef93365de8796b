// SPDX-License-Identifier: Apache-2.0
// The waybill input from a database reached over ODBC: a MySQL/MariaDB
// server, an SQL Server, or an Access file, with the connection settings of
// the INI file vexorec.ini (section CONEXION).
#ifndef VEXOREC_INPUT_SQL_READER_H_
#define VEXOREC_INPUT_SQL_READER_H_

#include <string>

#include "core/settings.h"

namespace vexorec {

// Reads the header and item tables of the database named by the database
// into headers and items. `source_type` is "MYSQL", "MSSQL" or "ACCESS".
// True when connected and read; the connection stays open for the result
// table (RunContext::sql).
//
// Column values become texts as the waybill input record requires: number
// columns the whole number rounded half away from zero (a value wider than
// its field keeps all its digits), text columns without surrounding blanks,
// some upper-cased. A database NULL gives the empty text, which the
// generate request treats as a value left out. A header table without rows,
// a refused query or a missing column is reported with a warning box and an
// error line, and the reader returns false.
bool ReadSqlInput(RunContext& run, const std::string& source_type);

// Opens the SQL source without reading any table: switches the run to the
// Spanish toolkit texts and code page 850 for the rest of the run, reads
// vexorec.ini (creating it empty when missing), sets ip, port_number, port,
// user, password, connection_string, builds the connection string of the source
// type and connects. On success RunContext::sql holds the connection,
// connected is 1, and a runtime error that ends the process closes the
// connection first. On failure shows its box (and, for a refused
// connection, writes its error line) and returns false. Any source type
// other than "MSSQL" and "ACCESS" is taken as "MYSQL".
bool ConnectSqlSource(RunContext& run, const std::string& source_type);

// The connection string with the password value replaced by "****", for
// what is shown or logged.
std::string MaskPassword(const std::string& connection_string);

}  // namespace vexorec

#endif  // VEXOREC_INPUT_SQL_READER_H_
