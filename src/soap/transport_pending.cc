// The transport is not built yet: every exchange fails.
#include "soap/transport.h"

namespace vexorec {

std::string LLAMARALWSNEG(RunContext&, const std::string&, const std::string&) { return "ERROR"; }

}  // namespace vexorec
