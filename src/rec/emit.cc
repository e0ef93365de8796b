// EMITIRREMITO: emits a generated waybill and saves its QR image.
#include "rec/emit.h"

#include "rec/answer_values.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"
#include "rec/result_row.h"
#include "rec/waybill_request.h"
#include "run/output_files.h"

namespace vexorec {

namespace {

constexpr const char* kUndetermined = "ERROR INDETERMINADO EMITIR REMITO... REVISAR XML RESPUESTA";
constexpr const char* kNoNumber = "EMISION RECHAZADA... REVISAR XML RESPUESTA";
constexpr const char* kRejected = "OPERACION RECHAZADA POR AFIP... REVISAR RESPUESTA XML";

// The answer fields, each by look-up by name (prefix).
struct Emitted {
  std::string code, CTIPOCOMP, CESTADO, CNROREMITO, CCODAUTORIZ, CFECHAEMIS, CFECHAVTO, CQR,
      CRESULTADO;

  explicit Emitted(const ResponsePairs& pairs)
      : code(LookupByName(pairs, "CODREMITO")),
        CTIPOCOMP(LookupByName(pairs, "TIPOCOMPROBANTE")),
        CESTADO(LookupByName(pairs, "ESTADO")),
        CNROREMITO(LookupByName(pairs, "NROREMITO")),
        CCODAUTORIZ(LookupByName(pairs, "CODAUTORIZACION")),
        CFECHAEMIS(LookupByName(pairs, "FECHAEMISION")),
        CFECHAVTO(LookupByName(pairs, "FECHAVENCIMIENTO")),
        CQR(LookupByName(pairs, "QR")),
        CRESULTADO(LookupByName(pairs, "RESULTADO")) {}
};

}  // namespace

std::string EmitBody(const std::string& waybill_code, const std::vector<InputRecord>& headers) {
  RequestLines b;
  b.Element(9, "codRemito", waybill_code);
  if (!headers.empty()) AppendTripBlock(b, headers.front());
  return b.text();
}

ResultRecord EMITIRREMITO(RunContext& run, const std::string& cuit, const std::string& server_type,
                          bool debug, const std::string& waybill_code,
                          const std::vector<InputRecord>& headers) {
  Settings& s = run.s;
  RecExchange rec(run, cuit, "emitirRemito");
  if (!rec.Run(server_type, debug, EmitBody(waybill_code, headers))) return {};
  if (FindExact(rec.pairs(), "EMITIRREMITORETURN") == std::string::npos) {
    ReportAnswerProblem(run, kUndetermined);
    return {true, {}};
  }
  Emitted e(rec.pairs());
  if (e.CRESULTADO != "A" && e.CRESULTADO != "O") {
    if (!s.LSILENCIOSO) run.ui.MSGBOX(kRejected, s.CVERSION);
    return {true, {"F"}};
  }
  if (NumericValue(e.CNROREMITO) <= 0) {
    ReportAnswerProblem(run, kNoNumber);
    return {true, {"F"}};
  }
  if (!s.LSILENCIOSO) {
    run.ui.MSGBOX("SE HA EMITIDO EL REMITO N\xA7: " + e.CNROREMITO +
                      ";RESULTADO: " + (e.CRESULTADO == "A" ? "APROBADO" : "OBSERVADO") +
                      ";CODIGO REMITO: " + e.code,
                  s.CVERSION);
  }
  const std::string jpg =
      s.CPATHOUT + "995_" + ZeroPadded(e.code, 10) + "_" + ZeroPadded(e.CNROREMITO, 8) + ".jpg";
  const std::string image = DecodeBase64(e.CQR);
  run.env->DeleteFile(jpg);
  WriteQrImage(run.env, jpg, image);
  RecordResultRow(run, {{"codremito", e.code},
                        {"nroremito", e.CNROREMITO},
                        {"codautorizacion", e.CCODAUTORIZ},
                        {"fechaemision", e.CFECHAEMIS},
                        {"fechavencimiento", e.CFECHAVTO},
                        {"estado", e.CESTADO},
                        {"resultado", e.CRESULTADO},
                        {"qr", image}});
  WRITEFILE(run.env, s.CFILESALIDA,
            e.code + "," + e.CTIPOCOMP + "," + e.CNROREMITO + "," + e.CCODAUTORIZ + "," +
                e.CFECHAEMIS + "," + e.CFECHAVTO + "," + jpg + "," + e.CRESULTADO);
  return {true,
          {"T", e.code, e.CTIPOCOMP, e.CESTADO, e.CNROREMITO, e.CCODAUTORIZ, e.CFECHAEMIS,
           e.CFECHAVTO, image, e.CRESULTADO}};
}

}  // namespace vexorec
