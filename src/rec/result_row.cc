#include "rec/result_row.h"

namespace vexorec {

bool IsSqlSource(const std::string& source_type) {
  return source_type == "MYSQL" || source_type == "MSSQL" || source_type == "ACCESS";
}

void RecordResultRow(RunContext& run, const ResultColumns& columns) {
  if (!IsSqlSource(run.s.CTIPOCONEX)) return;
  // The result-table writer of the input subsystem (bound parameters, the
  // image as binary) is not linked in yet: the row is dropped.
  (void)columns;
}

}  // namespace vexorec
