#include "rec/events.h"

#include "rec/response_reader.h"

namespace vexorec {

void ShowEventAndObservations(RunContext& run, const ResponsePairs& pairs) {
  if (run.s.LSILENCIOSO) return;
  bool has_description = false;
  const std::string description = LookupByName(pairs, "DESCRIPCION", &has_description);
  if (has_description) {
    run.ui.MSGBOX(
        "EVENTO : " + TrimText(LookupByName(pairs, "CODIGO")) + "\r\n" + TrimText(description),
        run.s.CVERSION);
  }
  const size_t list = FindExact(pairs, "ARRAYOBSERVACIONES");
  if (list == std::string::npos) return;
  for (const CodeDescription& obs : CodesAfter(pairs, list + 1)) {
    run.ui.MSGBOX("OBSERVACION : " + obs.code + "\r\n" + obs.description, run.s.CVERSION);
  }
}

}  // namespace vexorec
