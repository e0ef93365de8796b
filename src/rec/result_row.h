// SPDX-License-Identifier: Apache-2.0
// The row an approved waybill leaves in the SQL result table "vexocae" when
// the run's input source is a database.
#ifndef VEXOREC_REC_RESULT_ROW_H_
#define VEXOREC_REC_RESULT_ROW_H_

#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"

namespace vexorec {

// Column name and value, in the order of the row. The "qr" column holds
// the decoded image bytes (binary; may hold quotes and zero bytes).
using ResultColumns = std::vector<std::pair<std::string, std::string>>;

// True for the database sources "MYSQL", "MSSQL" and "ACCESS".
bool IsSqlSource(const std::string& source_type);

// When source_type is a database source, replaces the result table's single
// row (number 1) with these columns; does nothing for CSV. The outcome is
// not examined and nothing is reported.
void RecordResultRow(RunContext& run, const ResultColumns& columns);

}  // namespace vexorec

#endif  // VEXOREC_REC_RESULT_ROW_H_
