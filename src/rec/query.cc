// SPDX-License-Identifier: Apache-2.0
// QueryWaybill: the current data of one waybill, by its waybill code or by
// the request id it was generated with.
#include "core/params.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/position_check.h"
#include "rec/response_reader.h"
#include "rec/waybill_report.h"

namespace vexorec {

Outcome QueryWaybill(RunContext& run, const std::string& waybill_code,
                     const std::string& request_id) {
  const bool by_request_id = IsEmptyText(waybill_code) && !IsEmptyText(request_id);
  if (by_request_id && !IsNumber(TrimText(request_id))) {
    RefusePosition(run, 10, request_id, "ID REQ DEL REMITO: UN NUMERO");
    return {};
  }
  RecExchange rec(run, "consultarRemito");
  RequestLines body;
  if (by_request_id) {
    body.Element(9, "idReq", TrimText(request_id));
  } else {
    body.Element(9, "codRemito", waybill_code);
  }
  if (!rec.Run(body.text())) return {};
  ReportWaybillAnswer(run, rec.pairs(), "CONSULTARREMITORETURN");
  return {true, {}};
}

Outcome QueryCommand(RunContext& run) {
  return QueryWaybill(run, Position(run.s, 9), Position(run.s, 10));
}

}  // namespace vexorec
