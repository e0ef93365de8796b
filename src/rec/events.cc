#include "rec/events.h"

#include "rec/response_reader.h"

namespace vexorec {

void ShowEventAndObservations(RunContext& run, const ResponsePairs& pairs) {
  if (run.s.params.silent) return;
  bool has_description = false;
  const std::string description = LookupByName(pairs, "DESCRIPCION", &has_description);
  if (has_description) {
    run.ui.Inform(
        "EVENTO : " + TrimText(LookupByName(pairs, "CODIGO")) + "\r\n" + TrimText(description),
        run.s.version);
  }
  const size_t list = FindExact(pairs, "ARRAYOBSERVACIONES");
  if (list == std::string::npos) return;
  for (const CodeDescription& obs : CodesAfter(pairs, list + 1)) {
    run.ui.Inform("OBSERVACION : " + obs.code + "\r\n" + obs.description, run.s.version);
  }
}

}  // namespace vexorec
