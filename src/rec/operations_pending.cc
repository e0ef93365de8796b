// Operations not built yet: each returns the record of an operation that
// stopped before evaluating an answer, and does nothing else.
#include "rec/operations.h"

namespace vexorec {

ResultRecord GENERARREMITO(RunContext&, const std::string&, const std::string&, bool) { return {}; }
ResultRecord EMITIRREMITO(RunContext&, const std::string&, const std::string&, bool,
                          const std::string&, const std::vector<InputRecord>&) {
  return {};
}
ResultRecord AUTORIZARREMITO(RunContext&, const std::string&, const std::string&, bool,
                             const std::string&, const std::string&) {
  return {};
}
ResultRecord ACEPTARREMITO(RunContext&, const std::string&, const std::string&, bool,
                           const std::string&, const std::string&, const std::string&) {
  return {};
}
ResultRecord ANULARREMITO(RunContext&, const std::string&, const std::string&, bool,
                          const std::string&) {
  return {};
}

}  // namespace vexorec
