// SPDX-License-Identifier: Apache-2.0
// AuthorizeWaybill: the receiver authorizes ("A") or denies ("D") a waybill.
#include "core/output_files.h"
#include "rec/decision.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/recovery.h"
#include "rec/response_reader.h"

namespace vexorec {

ResultRecord AuthorizeWaybill(RunContext& run, const std::string& cuit,
                              const std::string& server_type, bool debug, const std::string& action,
                              const std::string& waybill_code) {
  const char* undetermined = "ERROR INDETERMINADO AUTORIZAR REMITO... REVISAR XML RESPUESTA";
  RecExchange rec(run, cuit, "autorizarRemito");
  RequestLines body;
  body.Element(9, "codRemito", waybill_code);
  body.Element(9, "estado", action);
  if (!rec.Connect(server_type, debug)) return {};
  const SentCall sent = WaybillCall("autorizarRemito", waybill_code, action, body.text());
  const GuardedOutcome outcome =
      SendGuarded(run, rec, server_type, sent, body.text(), undetermined);
  if (outcome.kind == GuardedOutcome::kStop) return {};
  const bool recovered = outcome.kind == GuardedOutcome::kRecovered;
  const ResponsePairs& pairs = recovered ? outcome.pairs : rec.pairs();
  if (FindExact(pairs, "AUTORIZARREMITORETURN") == std::string::npos) {
    ReportAnswerProblem(run, undetermined);
    return {true, {}};
  }
  return ReportDecision(run, pairs,
                        {"RESULTADO", "APROBADO", "OBSERVADO", "AUTORIZACION RECHAZADA POR AFIP",
                         false, recovered ? kRecoveredNote : ""});
}

}  // namespace vexorec
