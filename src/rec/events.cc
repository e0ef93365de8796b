// SPDX-License-Identifier: Apache-2.0
#include "rec/events.h"

#include "core/output_files.h"
#include "rec/response_reader.h"

namespace vexorec {

namespace {

// Reports the events and observations of an answer in two independent ways: as lines appended to
// the observations file, and as boxes on screen. The file route walks all pairs and matches exact
// names, whereas the box route looks the event up by name prefix and so depends on the order of
// the pairs. An empty file name turns off the first, a silent run the second.
void WriteCode(RunContext& run, const CodeDescription& code) {
  AppendLine(run.env, run.s.files.observations, LineValue(code.code + " - " + code.description));
}

}  // namespace

void WriteEventsAndObservations(RunContext& run, const ResponsePairs& pairs) {
  if (run.s.files.observations.empty()) return;
  CodeDescription code;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i].first == "EVENTO" && CodeAt(pairs, i + 1, &code)) WriteCode(run, code);
    if (pairs[i].first != "ARRAYOBSERVACIONES") continue;
    // The list holds CODIGODESCRIPCION groups of one CODIGO and one
    // DESCRIPCION each; it ends at the first pair of another kind.
    for (size_t j = i + 1; j < pairs.size(); ++j) {
      if (pairs[j].first == "CODIGODESCRIPCION") continue;
      if (!CodeAt(pairs, j, &code)) break;
      WriteCode(run, code);
      // Together with the loop's own step this passes both the CODIGO and its DESCRIPCION, so the
      // next pass starts at the following group.
      ++j;
    }
  }
}

void ShowEventAndObservations(RunContext& run, const ResponsePairs& pairs) {
  if (run.s.params.silent) return;
  bool has_description = false;
  // This finds the first description anywhere in the answer. If there is no event, that is the
  // first observation's, which then appears in the event box too.
  const std::string description = LookupByName(pairs, "DESCRIPCION", &has_description);
  if (has_description) {
    run.report.Inform(
        "EVENTO : " + TrimText(LookupByName(pairs, "CODIGO")) + "\r\n" + TrimText(description),
        run.s.version);
  }
  const size_t list = FindExact(pairs, "ARRAYOBSERVACIONES");
  if (list == std::string::npos) return;
  for (const CodeDescription& obs : CodesAfter(pairs, list + 1)) {
    run.report.Inform("OBSERVACION : " + obs.code + "\r\n" + obs.description, run.s.version);
  }
}

}  // namespace vexorec
