// RegisterReception: the receiver registers the reception of a waybill's goods.
#include "core/output_files.h"
#include "rec/decision.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"

namespace vexorec {

ResultRecord RegisterReception(RunContext& run, const std::string& cuit,
                               const std::string& server_type, bool debug,
                               const std::string& reception_state, const std::string& waybill_code,
                               const std::string& receiver_category) {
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
  return ReportDecision(run, pairs,
                        {"RECEPCION", "APROBADA", "OBSERVADA", "RECEPCION RECHAZADA POR AFIP"});
}

}  // namespace vexorec
