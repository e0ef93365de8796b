// SPDX-License-Identifier: Apache-2.0
#include "rec/waybill_report.h"

#include "core/output_files.h"
#include "rec/qr_image.h"

namespace vexorec {

namespace {

// Reports one waybill from the name and value pairs of a query answer. ReportWaybillAnswer first
// looks for the pair that marks the expected answer, and only then does ReportWaybill read the
// fields, write the image, show the box and append the line. The place of a name in this table is
// both its column in the line and the index used by the WaybillData accessors, so moving ESTADO
// away from index 8 would break state().
constexpr std::array<const char*, 13> kFieldPairs = {
    "CODREMITO",       "TIPOCOMPROBANTE",   "PUNTOEMISION",    "CUITTITULARMERCADERIA",
    "CUITRECEPTOR",    "CUITTRANSPORTISTA", "DOMINIOVEHICULO", "FECHAINICIOVIAJE",
    "ESTADO",          "NROREMITO",         "CODAUTORIZACION", "FECHAEMISION",
    "FECHAVENCIMIENTO"};

}  // namespace

WaybillData ReadWaybillData(const ResponsePairs& pairs) {
  WaybillData data;
  for (size_t i = 0; i < kFieldPairs.size(); ++i) {
    data.fields[i] = LookupByName(pairs, kFieldPairs[i]);
  }
  data.qr = LookupByName(pairs, "QR");
  return data;
}

std::string WaybillDataLine(const WaybillData& data, const std::string& image_file) {
  std::string line;
  // Each field is followed by a comma even when empty, so the image path is always the 14th
  // column.
  for (const std::string& field : data.fields) {
    line += FieldValue(field);
    line += ',';
  }
  return line + FieldValue(image_file);
}

void ReportWaybill(RunContext& run, const ResponsePairs& pairs) {
  const WaybillData data = ReadWaybillData(pairs);
  const std::string image_file =
      WaybillQrImageFile(run.s, data.point_of_emission(), data.number());  // image_file
  WriteQrImageFromBase64(run.env, image_file, data.qr);
  if (!run.s.params.silent) {
    run.report.Inform("REMITO COD. " + data.code() + "\r\nPUNTO DE EMISION N\xBA " +
                          data.point_of_emission() + "\r\nESTADO " + data.state() +
                          "\r\nCUIT TITULAR " + data.holder_cuit(),
                      run.s.version);
  }
  run.report.ResultLine(WaybillDataLine(data, image_file));
}

void ReportWaybillAnswer(RunContext& run, const ResponsePairs& pairs,
                         std::string_view answer_pair) {
  // An absent pair and an empty one both give "", so the flag, not the value, decides.
  bool answered = false;
  LookupByName(pairs, answer_pair, &answered);
  if (answered) {
    ReportWaybill(run, pairs);
  } else if (!run.s.params.silent) {
    run.report.Inform("ERROR INDETERMINADO... REVISAR XML RESPUESTA", run.s.version);
  }
}

}  // namespace vexorec
