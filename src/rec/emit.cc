// SPDX-License-Identifier: Apache-2.0
// EmitWaybill: emits a generated waybill and saves its QR image.
#include "rec/emit.h"
#include "core/params.h"
#include "input/csv_reader.h"
#include "input/input_record.h"
#include "input/sql_reader.h"

#include "core/output_files.h"
#include "rec/answer_values.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/recovery.h"
#include "rec/response_reader.h"
#include "rec/result_row.h"
#include "rec/value_check.h"
#include "rec/waybill_request.h"

namespace vexorec {

namespace {

// Serves twice: SendGuarded gets it for the exchange, and it reports an answer that lacks the
// return element.
constexpr const char* kUndetermined = "ERROR INDETERMINADO EMITIR REMITO... REVISAR XML RESPUESTA";
constexpr const char* kNoNumber = "EMISION RECHAZADA... REVISAR XML RESPUESTA";
constexpr const char* kRejected = "OPERACION RECHAZADA POR AFIP... REVISAR RESPUESTA XML";

// The answer fields, each by look-up by name (prefix).
struct Emitted {
  std::string code, tipo_comprobante, estado, nro_remito, cod_autorizacion, fecha_emision,
      fecha_vencimiento, qr, resultado;

  explicit Emitted(const ResponsePairs& pairs)
      : code(LookupByName(pairs, "CODREMITO")),
        tipo_comprobante(LookupByName(pairs, "TIPOCOMPROBANTE")),
        estado(LookupByName(pairs, "ESTADO")),
        nro_remito(LookupByName(pairs, "NROREMITO")),
        cod_autorizacion(LookupByName(pairs, "CODAUTORIZACION")),
        fecha_emision(LookupByName(pairs, "FECHAEMISION")),
        fecha_vencimiento(LookupByName(pairs, "FECHAVENCIMIENTO")),
        qr(LookupByName(pairs, "QR")),
        resultado(LookupByName(pairs, "RESULTADO")) {}
};

}  // namespace

// Uses the first header only. Without headers the body is just the waybill code, and the trip
// block is left out.
std::string EmitBody(const std::string& waybill_code, const std::vector<InputRecord>& headers) {
  RequestLines b;
  b.Element(9, "codRemito", waybill_code);
  if (!headers.empty()) AppendTripBlock(b, headers.front());
  return b.text();
}

// The first part of the outcome tells how far the call got: {} when there was no connection or the
// guarded send stopped, {true, {}} for an answer without its return element, {true, {"F"}} for a
// rejection or a missing waybill number, and {true, {"T", ...}} with the answer's values on
// success.
Outcome EmitWaybill(RunContext& run, const std::string& waybill_code,
                    const std::vector<InputRecord>& headers) {
  Settings& s = run.s;
  RecExchange rec(run, "emitirRemito");
  if (!rec.Connect()) return {};
  const std::string body = EmitBody(waybill_code, headers);
  const SentCall sent = WaybillCall("emitirRemito", waybill_code, "", body);
  const GuardedOutcome outcome = SendGuarded(run, rec, sent, body, kUndetermined);
  if (outcome.kind == GuardedOutcome::kStop) return {};
  const bool recovered = outcome.kind == GuardedOutcome::kRecovered;
  // A recovered answer lives in outcome, a direct one in rec; everything below reads through this
  // one reference and need not know which it was.
  const ResponsePairs& pairs = recovered ? outcome.pairs : rec.pairs();
  if (FindExact(pairs, "EMITIRREMITORETURN") == std::string::npos) {
    ReportAnswerProblem(run, kUndetermined);
    return {true, {}};
  }
  Emitted e(pairs);
  if (e.resultado != "A" && e.resultado != "O") {
    if (!s.params.silent) run.report.Inform(kRejected, s.version);
    return {true, {"F"}};
  }
  // An approval without a usable number is still a failure: "" and "abc" have the value 0 and stop
  // here, "00000012" has 12 and passes.
  if (NumericValue(e.nro_remito) <= 0) {
    ReportAnswerProblem(run, kNoNumber);
    return {true, {"F"}};
  }
  if (!s.params.silent) {
    run.report.Inform("SE HA EMITIDO EL REMITO N\xA7: " + e.nro_remito +
                          ";RESULTADO: " + (e.resultado == "A" ? "APROBADO" : "OBSERVADO") +
                          ";CODIGO REMITO: " + e.code + (recovered ? kRecoveredNote : ""),
                      s.version);
  }
  // Named by the waybill code (10 digits), not by the point of emission.
  const std::string jpg = QrImageFile(s, ZeroPadded(e.code, 10), ZeroPadded(e.nro_remito, 8));
  const std::string image = DecodeBase64(e.qr);
  // The old image goes first, so a failed write cannot leave an earlier picture under this
  // waybill's name.
  run.env->DeleteFile(jpg);
  // The result is ignored on purpose of the flow below: the waybill is already emitted, and its
  // row and result line must be recorded even without the image file.
  WriteQrImage(run.env, jpg, image);
  // The row gets the decoded bytes, without the 0x1A that the file ends with.
  RecordResultRow(run, {{"codremito", e.code},
                        {"nroremito", e.nro_remito},
                        {"codautorizacion", e.cod_autorizacion},
                        {"fechaemision", e.fecha_emision},
                        {"fechavencimiento", e.fecha_vencimiento},
                        {"estado", e.estado},
                        {"resultado", e.resultado},
                        {"qr", image}});
  // The result line names the image file, whereas the returned outcome carries the image bytes in
  // that role and adds estado.
  run.report.ResultLine(ResultLine({e.code, e.tipo_comprobante, e.nro_remito, e.cod_autorizacion,
                                    e.fecha_emision, e.fecha_vencimiento, jpg, e.resultado}));
  return {true,
          {"T", e.code, e.tipo_comprobante, e.estado, e.nro_remito, e.cod_autorizacion,
           e.fecha_emision, e.fecha_vencimiento, image, e.resultado}};
}

Outcome EmitCommand(RunContext& run) {
  // Headers are read here for a CSV source whose file exists; otherwise those already held in the
  // run are used. Reading must precede both checks, which look at s.input.headers.
  Settings& s = run.s;
  // Only the trip of the header is sent: the item file plays no part.
  if (s.params.source_type == "CSV" && run.env->FileExists(s.files.header_csv)) ReadCsvHeader(run);
  // The trip data goes into the request: refused (and reported) above.
  if (HoldsUnsendable(s.input.headers)) return {};
  // The items are left out of the check because they are not sent.
  if (!CheckWaybillInput(run, kEmissionHeaderRules, /*with_items=*/false)) return {};
  return EmitWaybill(run, Position(s, 9), s.input.headers);
}

}  // namespace vexorec
