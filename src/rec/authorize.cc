// AuthorizeWaybill: the receiver authorizes ("A") or denies ("D") a waybill.
#include "core/output_files.h"
#include "rec/decision.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"

namespace vexorec {

ResultRecord AuthorizeWaybill(RunContext& run, const std::string& cuit,
                              const std::string& server_type, bool debug, const std::string& action,
                              const std::string& waybill_code) {
  RecExchange rec(run, cuit, "autorizarRemito");
  RequestLines body;
  body.Element(9, "codRemito", waybill_code);
  body.Element(9, "estado", action);
  if (!rec.Run(server_type, debug, body.text())) return {};
  const ResponsePairs& pairs = rec.pairs();
  if (FindExact(pairs, "AUTORIZARREMITORETURN") == std::string::npos) {
    const char* text = "ERROR INDETERMINADO AUTORIZAR REMITO... REVISAR XML RESPUESTA";
    ReportAnswerProblem(run, text);
    return {true, {}};
  }
  return ReportDecision(run, pairs,
                        {"RESULTADO", "APROBADO", "OBSERVADO", "AUTORIZACION RECHAZADA POR AFIP"});
}

}  // namespace vexorec
