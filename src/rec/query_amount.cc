// SPDX-License-Identifier: Apache-2.0
// QueryWaybillWithAmount: the current data of one waybill with the amount
// declared for it, by its waybill code or by the request id it was
// generated with.
#include "core/params.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"
#include "rec/waybill_report.h"

namespace vexorec {

Outcome QueryWaybillWithAmount(RunContext& run, const std::string& waybill_code,
                               const std::string& request_id) {
  RequestLines body;
  if (!WaybillKeyLines(run, waybill_code, request_id, &body)) return {};
  RecExchange rec(run, "consultarRemitoImporte");
  if (!rec.Run(body.text())) return {};
  if (FindExact(rec.pairs(), "CONSULTARREMITOIMPORTERETURN") == std::string::npos) {
    ReportAnswerProblem(run, "ERROR INDETERMINADO... REVISAR XML RESPUESTA");
    return {true, {}};
  }
  ReportWaybill(run, rec.pairs(), WaybillAmount::kWith);
  return {true, {}};
}

Outcome QueryAmountCommand(RunContext& run) {
  return QueryWaybillWithAmount(run, Position(run.s, 9), Position(run.s, 10));
}

}  // namespace vexorec
