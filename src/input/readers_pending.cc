// Input readers not built yet: they refuse, so no operation runs on them.
#include "input/csv_reader.h"
#include "input/sql_reader.h"

namespace vexorec {

bool LEODATOSENTRADACSV(RunContext&) { return false; }
bool LEODATOSENTRADAMYSQL(RunContext&, const std::string&) { return false; }

}  // namespace vexorec
