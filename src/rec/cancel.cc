// CancelWaybill: cancels a waybill; whatever result letter AFIP gives is
// shown and written.
#include "core/output_files.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"

namespace vexorec {

ResultRecord CancelWaybill(RunContext& run, const std::string& cuit, const std::string& server_type,
                           bool debug, const std::string& waybill_code) {
  Settings& s = run.s;
  RecExchange rec(run, cuit, "anularRemito");
  RequestLines body;
  body.Element(9, "codRemito", waybill_code);
  if (!rec.Run(server_type, debug, body.text())) return {};
  const ResponsePairs& pairs = rec.pairs();
  if (FindExact(pairs, "ANULARREMITORETURN") == std::string::npos) {
    const char* text = "ERROR INDETERMINADO ANULAR REMITO... REVISAR XML RESPUESTA";
    ReportAnswerProblem(run, text);
    return {true, {}};
  }
  const std::string code = LookupByName(pairs, "CODREMITO");
  const std::string result = LookupByName(pairs, "RESULTADO");
  if (!s.params.silent) {
    run.ui.Inform("REMITO COD. " + code + "\r\n" + "RESULTADO " + result, s.version);
  }
  WriteResultLine(run, ResultLine({code, result}));
  return {true, {}};
}

}  // namespace vexorec
