// SPDX-License-Identifier: Apache-2.0
#include "rec/result_row.h"

#include "input/sql_reader.h"
#include "rec/result_table.h"

namespace vexorec {

bool IsSqlSource(const std::string& source_type) {
  return source_type == "MYSQL" || source_type == "MSSQL" || source_type == "ACCESS";
}

void RecordResultRow(RunContext& run, const ResultColumns& columns) {
  if (!IsSqlSource(run.s.params.source_type)) return;
  // Generate reads its input from the database and so is connected; emit
  // opens the connection now, from vexorec.ini and the database name.
  if (!run.sql && !ConnectSqlSource(run, run.s.params.source_type)) return;
  std::vector<std::pair<std::string, ResultValue>> row;
  for (const auto& [name, value] : columns) {
    row.emplace_back(name, name == "qr" ? ResultValue::Binary(value) : ResultValue::Text(value));
  }
  WriteResultRow(run, row);
}

}  // namespace vexorec
