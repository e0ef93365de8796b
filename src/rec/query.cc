// SPDX-License-Identifier: Apache-2.0
// QueryWaybill: the current data of one waybill, by its waybill code or by
// the request id it was generated with.
#include "core/params.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"
#include "rec/waybill_report.h"

namespace vexorec {

Outcome QueryWaybill(RunContext& run, const std::string& waybill_code,
                     const std::string& request_id) {
  RequestLines body;
  if (!WaybillKeyLines(run, waybill_code, request_id, &body)) return {};
  RecExchange rec(run, "consultarRemito");
  if (!rec.Run(body.text())) return {};
  ReportWaybillAnswer(run, rec.pairs(), "CONSULTARREMITORETURN");
  return {true, {}};
}

Outcome QueryCommand(RunContext& run) {
  return QueryWaybill(run, Position(run.s, 9), Position(run.s, 10));
}

}  // namespace vexorec
