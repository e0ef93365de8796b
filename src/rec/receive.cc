// RegisterReception: the receiver registers the reception of a waybill's goods.
#include "core/output_files.h"
#include "rec/events.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"

namespace vexorec {

ResultRecord RegisterReception(RunContext& run, const std::string& cuit,
                               const std::string& server_type, bool debug,
                               const std::string& reception_state, const std::string& waybill_code,
                               const std::string& receiver_category) {
  Settings& s = run.s;
  RecExchange rec(run, cuit, "registrarRecepcion");
  RequestLines body;
  body.Element(9, "codRemito", waybill_code);
  body.Element(9, "estado", reception_state);
  body.Element(9, "categoriaReceptor", receiver_category);
  if (!rec.Run(server_type, debug, body.text())) return {};
  const ResponsePairs& pairs = rec.pairs();
  if (FindExact(pairs, "REGISTRARRECEPCIONRETURN") == std::string::npos) {
    const char* text = "ERROR INDETERMINADO RECEPCION REMITO... REVISAR XML RESPUESTA";
    ReportAnswerProblem(run, text);
    return {};
  }
  const std::string code = LookupByName(pairs, "CODREMITO");
  const std::string result = LookupByName(pairs, "RESULTADO");
  ShowEventAndObservations(run, pairs);
  const bool approved = result == "A" || result == "O";
  if (!s.params.silent) {
    run.ui.Inform(approved ? "REMITO CODIGO " + code + "\r\n" + "RECEPCION " +
                                 (result == "A" ? "APROBADA" : "OBSERVADA")
                           : std::string("RECEPCION RECHAZADA POR AFIP"),
                  s.version);
  }
  AppendLine(run.env, s.files.result, ResultLine({code, result}));
  if (!approved) return {true, {"F"}};
  return {true, {"T", code, result}};
}

}  // namespace vexorec
