// SPDX-License-Identifier: Apache-2.0
#include "rec/waybill_report.h"

#include "base/text.h"
#include "core/output_files.h"
#include "rec/exchange.h"
#include "rec/position_check.h"
#include "rec/qr_image.h"

namespace vexorec {

namespace {

// The order is that of WaybillData::fields and of the output line. The accessors use fixed
// indexes, such as 2 for the point of emission and 9 for the number, so moving a name here means
// changing them as well.
constexpr std::array<const char*, 13> kFieldPairs = {
    "CODREMITO",       "TIPOCOMPROBANTE",   "PUNTOEMISION",    "CUITTITULARMERCADERIA",
    "CUITRECEPTOR",    "CUITTRANSPORTISTA", "DOMINIOVEHICULO", "FECHAINICIOVIAJE",
    "ESTADO",          "NROREMITO",         "CODAUTORIZACION", "FECHAEMISION",
    "FECHAVENCIMIENTO"};

}  // namespace

WaybillData ReadWaybillData(const ResponsePairs& pairs) {
  WaybillData data;
  for (size_t i = 0; i < kFieldPairs.size(); ++i) {
    // One index serves both arrays, so they must keep the same length.
    data.fields[i] = LookupByName(pairs, kFieldPairs[i]);
  }
  data.qr = LookupByName(pairs, "QR");
  return data;
}

std::string WaybillDataLine(const WaybillData& data, const std::string& image_file) {
  std::string line;
  for (const std::string& field : data.fields) {
    line += FieldValue(field);
    // A comma follows each of the 13 fields, so the image is the 14th even when its name is empty.
    line += ',';
  }
  return line + FieldValue(image_file);
}

void ReportWaybill(RunContext& run, const ResponsePairs& pairs, WaybillAmount amount) {
  const WaybillData data = ReadWaybillData(pairs);
  // A waybill not yet emitted has no QR: no image is made for it, and the
  // line names none.
  const bool has_image = !IsEmptyText(data.qr);
  // The name is built from the point of emission and the number in the answer, and stays empty
  // without a QR.
  const std::string image_file =
      has_image ? WaybillQrImageFile(run.s, data.point_of_emission(), data.number()) : "";
  if (has_image) WriteQrImageFromBase64(run.env, image_file, data.qr);
  const bool with_amount = amount == WaybillAmount::kWith;
  const std::string importe = with_amount ? LookupByName(pairs, "IMPORTECOT") : "";
  // Silence suppresses the box only; the result line below is still written.
  if (!run.s.params.silent) {
    run.report.Inform("REMITO COD. " + data.code() + "\r\nPUNTO DE EMISION N\xBA " +
                          data.point_of_emission() + "\r\nESTADO " + data.state() +
                          "\r\nCUIT TITULAR " + data.holder_cuit() +
                          (with_amount ? "\r\nIMPORTE " + importe : ""),
                      run.s.version);
  }
  std::string line = WaybillDataLine(data, image_file);
  // Appended after the image, which makes it the 15th field; an absent amount still adds the
  // comma.
  if (with_amount) line += "," + FieldValue(importe);
  run.report.ResultLine(line);
}

bool WaybillKeyLines(RunContext& run, const std::string& waybill_code,
                     const std::string& request_id, RequestLines* body) {
  // The code wins when both are given. When both are empty, the element codRemito is written with
  // the empty code.
  const bool by_request_id = IsEmptyText(waybill_code) && !IsEmptyText(request_id);
  // Checked before anything is added to `body`, on the same trimmed text that is written below.
  if (by_request_id && !IsNumber(TrimText(request_id))) {
    return RefusePosition(run, 10, request_id, "ID REQ DEL REMITO: UN NUMERO");
  }
  if (by_request_id) {
    body->Element(9, "idReq", TrimText(request_id));
  } else {
    body->Element(9, "codRemito", waybill_code);
  }
  return true;
}

void ReportWaybillAnswer(RunContext& run, const ResponsePairs& pairs,
                         std::string_view answer_pair) {
  bool answered = false;
  // Only the presence of the pair matters; its value is discarded.
  LookupByName(pairs, answer_pair, &answered);
  if (answered) {
    ReportWaybill(run, pairs);
  } else {
    // The box as always; the line unless the exchange has already told
    // why there is no answer (no connection, a malformed or oversized one).
    const char* text = "ERROR INDETERMINADO... REVISAR XML RESPUESTA";
    if (!run.s.params.silent) run.report.Inform(text, run.s.version);
    if (!run.report.WroteLines()) run.report.ErrorLine(text);
  }
}

}  // namespace vexorec
