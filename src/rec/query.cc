// QueryWaybill: the current data of one waybill, by its waybill code.
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/waybill_report.h"

namespace vexorec {

ResultRecord QueryWaybill(RunContext& run, const std::string& cuit, const std::string& server_type,
                          bool debug, const std::string& waybill_code) {
  RecExchange rec(run, cuit, "consultarRemito");
  RequestLines body;
  body.Element(9, "codRemito", waybill_code);
  if (!rec.Run(server_type, debug, body.text())) return {};
  ReportWaybillAnswer(run, rec.pairs(), "CONSULTARREMITORETURN");
  return {true, {}};
}

}  // namespace vexorec
