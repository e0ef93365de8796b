// SPDX-License-Identifier: Apache-2.0
// AuthorizeWaybill: the receiver authorizes ("A") or denies ("D") a waybill.
#include "core/output_files.h"
#include "core/params.h"
#include "rec/decision.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/recovery.h"
#include "rec/response_reader.h"

namespace vexorec {

// Sends a waybill's code with the letter of the chosen action, then hands the answer to
// ReportDecision, which shows and writes the outcome. The connection has to be open before the
// guarded send, and the answer is taken either from the live exchange or from a recovery. An
// answer without the operation's return element is reported as undetermined. The two commands
// differ in the letter alone.
Outcome AuthorizeWaybill(RunContext& run, const std::string& action,
                         const std::string& waybill_code) {
  const char* undetermined = "ERROR INDETERMINADO AUTORIZAR REMITO... REVISAR XML RESPUESTA";
  RecExchange rec(run, "autorizarRemito");
  RequestLines body;
  body.Element(9, "codRemito", waybill_code);
  body.Element(9, "estado", action);
  if (!rec.Connect()) return {};
  const SentCall sent = WaybillCall("autorizarRemito", waybill_code, action, body.text());
  const GuardedOutcome outcome = SendGuarded(run, rec, sent, body.text(), undetermined);
  if (outcome.kind == GuardedOutcome::kStop) return {};
  const bool recovered = outcome.kind == GuardedOutcome::kRecovered;
  // A recovered answer is held by the outcome, not by the exchange, so the pairs have to be picked
  // here before any look-up.
  const ResponsePairs& pairs = recovered ? outcome.pairs : rec.pairs();
  if (FindExact(pairs, "AUTORIZARREMITORETURN") == std::string::npos) {
    ReportAnswerProblem(run, undetermined);
    // Evaluated but without values, which sets it apart from the unevaluated {} returned when the
    // call itself did not get through.
    return {true, {}};
  }
  return ReportDecision(run, pairs,
                        {"RESULTADO", "APROBADO", "OBSERVADO", "AUTORIZACION RECHAZADA POR AFIP",
                         false, recovered ? kRecoveredNote : ""});
}

Outcome AuthorizeCommand(RunContext& run) { return AuthorizeWaybill(run, "A", Position(run.s, 9)); }

Outcome DenyCommand(RunContext& run) { return AuthorizeWaybill(run, "D", Position(run.s, 9)); }

}  // namespace vexorec
