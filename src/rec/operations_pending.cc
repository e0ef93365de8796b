// Queries not built yet: each returns the record of an operation that
// stopped before evaluating an answer, and does nothing else.
#include "rec/operations.h"

namespace vexorec {

ResultRecord CONSULTARREMITO(RunContext&, const std::string&, const std::string&, bool,
                             const std::string&) {
  return {};
}
ResultRecord CONSULTARULTIMO(RunContext&, const std::string&, const std::string&, bool,
                             const std::string&, const std::string&) {
  return {};
}
ResultRecord LISTADOEMISOR(RunContext&, const std::string&, const std::string&, bool,
                           const std::string&, const std::string&, const std::string&,
                           const std::string&) {
  return {};
}
ResultRecord CONSULTARTABLAS(RunContext&, const std::string&, const std::string&, bool) {
  return {};
}
ResultRecord CONSULTARCARNE(RunContext&, const std::string&, const std::string&, const std::string&,
                            bool) {
  return {};
}
ResultRecord CONSULTARDOMI(RunContext&, const std::string&, const std::string&, const std::string&,
                           bool) {
  return {};
}
ResultRecord CONSULTARRECEPTORES(RunContext&, const std::string&, const std::string&,
                                 const std::string&, bool) {
  return {};
}

}  // namespace vexorec
