// SPDX-License-Identifier: Apache-2.0
// RegisterReception: the receiver registers the reception of a waybill's goods.
#include "core/output_files.h"
#include "core/params.h"
#include "rec/decision.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/recovery.h"
#include "rec/response_reader.h"

namespace vexorec {

// Registers a reception: builds the request, sends it under the pending-call guard and reports
// AFIP's decision. Connect comes first, so a failed connection ends the run before SendGuarded
// looks for or writes a record. The guard gives either the answer held by the exchange or one
// rebuilt from a query of the waybill, and both go through the same check and report.
Outcome RegisterReception(RunContext& run, const std::string& reception_state,
                          const std::string& waybill_code, const std::string& receiver_category) {
  const char* undetermined = "ERROR INDETERMINADO RECEPCION REMITO... REVISAR XML RESPUESTA";
  RecExchange rec(run, "registrarRecepcion");
  RequestLines body;
  body.Element(9, "codRemito", waybill_code);
  body.Element(9, "estado", reception_state);
  body.Element(9, "categoriaReceptor", receiver_category);
  if (!rec.Connect()) return {};
  // The state serves as the action: it is part of the record's file name and, after a lost answer,
  // is compared with the waybill's ESTADO.
  const SentCall sent =
      WaybillCall("registrarRecepcion", waybill_code, reception_state, body.text());
  const GuardedOutcome outcome = SendGuarded(run, rec, sent, body.text(), undetermined);
  if (outcome.kind == GuardedOutcome::kStop) return {};
  const bool recovered = outcome.kind == GuardedOutcome::kRecovered;
  const ResponsePairs& pairs = recovered ? outcome.pairs : rec.pairs();
  if (FindExact(pairs, "REGISTRARRECEPCIONRETURN") == std::string::npos) {
    ReportAnswerProblem(run, undetermined);
    return {};
  }
  return ReportDecision(run, pairs,
                        {"RECEPCION", "APROBADA", "OBSERVADA", "RECEPCION RECHAZADA POR AFIP",
                         false, recovered ? kRecoveredNote : ""});
}

// The parameter list has the code before the state, the reverse of the argument order.
Outcome ReceiveCommand(RunContext& run) {
  const Settings& s = run.s;
  return RegisterReception(run, Position(s, 10), Position(s, 9), Position(s, 11));
}

}  // namespace vexorec
