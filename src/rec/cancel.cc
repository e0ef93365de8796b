// SPDX-License-Identifier: Apache-2.0
// CancelWaybill: cancels a waybill; whatever result letter AFIP gives is
// shown and written.
#include "core/output_files.h"
#include "core/params.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/recovery.h"
#include "rec/response_reader.h"

namespace vexorec {

// Sends the waybill code for cancellation and reports the code and result letter found in the
// answer, live or recovered. The letter is passed on without being judged, so this operation has
// no rejection branch and does not go through ReportDecision. Connecting comes before the guarded
// send, and the return element is checked before any field is looked up.
Outcome CancelWaybill(RunContext& run, const std::string& waybill_code) {
  Settings& s = run.s;
  const char* undetermined = "ERROR INDETERMINADO ANULAR REMITO... REVISAR XML RESPUESTA";
  RecExchange rec(run, "anularRemito");
  RequestLines body;
  body.Element(9, "codRemito", waybill_code);
  if (!rec.Connect()) return {};
  const SentCall sent = WaybillCall("anularRemito", waybill_code, "", body.text());
  const GuardedOutcome outcome = SendGuarded(run, rec, sent, body.text(), undetermined);
  if (outcome.kind == GuardedOutcome::kStop) return {};
  const bool recovered = outcome.kind == GuardedOutcome::kRecovered;
  const ResponsePairs& pairs = recovered ? outcome.pairs : rec.pairs();
  if (FindExact(pairs, "ANULARREMITORETURN") == std::string::npos) {
    ReportAnswerProblem(run, undetermined);
    // The call was made but its answer could not be understood: evaluated, with no values and no
    // result line.
    return {true, {}};
  }
  const std::string code = LookupByName(pairs, "CODREMITO");
  const std::string result = LookupByName(pairs, "RESULTADO");
  if (!s.params.silent) {
    run.report.Inform(
        "REMITO COD. " + code + "\r\n" + "RESULTADO " + result + (recovered ? kRecoveredNote : ""),
        s.version);
  }
  // Written in silent runs too. A field that the answer lacks leaves its place empty, as in "30,".
  run.report.ResultLine(ResultLine({code, result}));
  return {true, {}};
}

Outcome CancelCommand(RunContext& run) { return CancelWaybill(run, Position(run.s, 9)); }

}  // namespace vexorec
