// The access-ticket chain is not built yet: no session can be set up.
#include "rec/session.h"

namespace vexorec {

bool CONEXIONWS(RunContext&, OperationState&, const std::string&, const std::string&, bool) {
  return false;
}

}  // namespace vexorec
