// AuthorizeWaybill: the receiver authorizes ("A") or denies ("D") a waybill.
#include "core/output_files.h"
#include "rec/events.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"

namespace vexorec {

ResultRecord AuthorizeWaybill(RunContext& run, const std::string& cuit,
                              const std::string& server_type, bool debug, const std::string& action,
                              const std::string& waybill_code) {
  Settings& s = run.s;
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
  const std::string code = LookupByName(pairs, "CODREMITO");
  const std::string result = LookupByName(pairs, "RESULTADO");
  ShowEventAndObservations(run, pairs);
  const bool approved = result == "A" || result == "O";
  if (!s.params.silent) {
    run.ui.Inform(approved ? "REMITO CODIGO " + code + "\r\n" + "RESULTADO " +
                                 (result == "A" ? "APROBADO" : "OBSERVADO")
                           : std::string("AUTORIZACION RECHAZADA POR AFIP"),
                  s.version);
  }
  AppendLine(run.env, s.files.result, ResultLine({code, result}));
  if (!approved) return {true, {"F"}};
  return {true, {"T", code, result}};
}

}  // namespace vexorec
