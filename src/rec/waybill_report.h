// SPDX-License-Identifier: Apache-2.0
// The report of one waybill that the service describes in a query answer
// (a queried waybill or the last one emitted from a point of emission): the
// waybill data line of the result file, the QR image and the outcome box.
#ifndef VEXOREC_REC_WAYBILL_REPORT_H_
#define VEXOREC_REC_WAYBILL_REPORT_H_

#include <array>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "rec/exchange.h"
#include "soap/xml_pairs.h"

namespace vexorec {

// The 13 fields of the waybill data line and the QR text, each the value of
// the first pair whose NAME begins with the field's pair name (so a pair
// ESTADOACTUAL before ESTADO gives the state); a missing pair gives "".
struct WaybillData {
  // In line order: CODREMITO, TIPOCOMPROBANTE, PUNTOEMISION,
  // CUITTITULARMERCADERIA, CUITRECEPTOR, CUITTRANSPORTISTA, DOMINIOVEHICULO,
  // FECHAINICIOVIAJE, ESTADO, NROREMITO, CODAUTORIZACION, FECHAEMISION,
  // FECHAVENCIMIENTO.
  std::array<std::string, 13> fields;
  std::string qr;  // Base64, not written to the line

  const std::string& code() const { return fields[0]; }
  const std::string& point_of_emission() const { return fields[2]; }
  const std::string& holder_cuit() const { return fields[3]; }
  const std::string& state() const { return fields[8]; }
  const std::string& number() const { return fields[9]; }
};

WaybillData ReadWaybillData(const ResponsePairs& pairs);

// The 13 fields and `image_file`, each through FieldValue, joined with ",".
std::string WaybillDataLine(const WaybillData& data, const std::string& image_file);

// Whether a waybill's report carries the amount declared for it.
enum class WaybillAmount { kWithout, kWith };

// Writes the QR image (output_folder + "995_pppp_nnnnnnnn.jpg") when the
// answer carries one (a waybill not yet emitted has none: no image, and an
// empty image field), shows the box "REMITO COD. ..." unless the run is
// silent, and appends the waybill data line to the result file
// (vexocae.csv). With the amount, the line gets a
// 15th field, the value of the first pair whose NAME begins with
// IMPORTECOT (through FieldValue; "" when there is none), and the box a
// last line "IMPORTE " + that value.
void ReportWaybill(RunContext& run, const ResponsePairs& pairs,
                   WaybillAmount amount = WaybillAmount::kWithout);

// The body line that names the waybill of a query: "<codRemito>" +
// `waybill_code` at indent 9, or, when it is empty and `request_id`
// (position 10) is not, "<idReq>" + `request_id` trimmed. A request id that
// is not a number is refused (RefusePosition, position 10): false, and
// nothing is to be sent.
bool WaybillKeyLines(RunContext& run, const std::string& waybill_code,
                     const std::string& request_id, RequestLines* body);

// The evaluation of a waybill query answer: when a pair whose NAME begins
// with `answer_pair` is there, ReportWaybill; otherwise the undetermined
// answer: the box "ERROR INDETERMINADO... REVISAR XML RESPUESTA" unless
// silent, and the same text as the error line when the run has written no
// line yet (the exchange tells a lost connection or a malformed answer).
void ReportWaybillAnswer(RunContext& run, const ResponsePairs& pairs, std::string_view answer_pair);

}  // namespace vexorec

#endif  // VEXOREC_REC_WAYBILL_REPORT_H_
