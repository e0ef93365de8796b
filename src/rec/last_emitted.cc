// SPDX-License-Identifier: Apache-2.0
// QueryLastEmitted: the last waybill emitted from a point of emission,
// reported as a queried waybill is.
#include "core/params.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/waybill_report.h"

namespace vexorec {

Outcome QueryLastEmitted(RunContext& run, const std::string& /*voucher type: always 995*/,
                         const std::string& point_of_emission) {
  RecExchange rec(run, "consultarUltimoRemitoEmitido");
  RequestLines body;
  body.Line(9, "<tipoComprobante>995</tipoComprobante>");
  body.Element(9, "puntoEmision", point_of_emission);
  if (!rec.Run(body.text())) return {};
  ReportWaybillAnswer(run, rec.pairs(), "CONSULTARULTIMOREMITORETURN");
  return {true, {}};
}

Outcome LastEmittedCommand(RunContext& run) {
  return QueryLastEmitted(run, Position(run.s, 10), Position(run.s, 11));
}

}  // namespace vexorec
