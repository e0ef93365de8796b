// SPDX-License-Identifier: Apache-2.0
#include "rec/decision.h"

#include "core/output_files.h"
#include "rec/events.h"
#include "rec/response_reader.h"

namespace vexorec {

// Turns an answer's code and result letter into boxes, a result line and the values returned to
// the caller. Event and observation boxes come before the outcome box, and the result line is
// written for rejections as well.
Outcome ReportDecision(RunContext& run, const ResponsePairs& pairs, const DecisionTexts& texts) {
  const Settings& s = run.s;
  const std::string code = LookupByName(pairs, "CODREMITO");
  const std::string result = LookupByName(pairs, "RESULTADO");
  ShowEventAndObservations(run, pairs);
  // Any other letter, or none at all, counts as a rejection.
  const bool approved = result == "A" || result == "O";
  if (!s.params.silent) {
    run.report.Inform(approved ? "REMITO CODIGO " + code + "\r\n" + texts.label + " " +
                                     (result == "A" ? texts.approved : texts.observed) + texts.note
                               : std::string(texts.rejected),
                      s.version);
  }
  run.report.ResultLine(ResultLine({code, result}));
  if (!approved) {
    // Independent of silent: an operation that asks for this line gets it even when no box is
    // shown.
    if (texts.rejection_error_line) run.report.ErrorLine(texts.rejected);
    return {true, {"F"}};
  }
  return {true, {"T", code, result}};
}

}  // namespace vexorec
