// SPDX-License-Identifier: Apache-2.0
// ModifyTrip: the issuer moves a waybill's load to another carrier, driver
// or vehicle, with the trip fields of the waybill input's header record.
#include "core/params.h"
#include "input/csv_reader.h"
#include "input/sql_reader.h"
#include "rec/answer_values.h"
#include "rec/decision.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/recovery.h"
#include "rec/response_reader.h"
#include "rec/result_row.h"
#include "rec/value_check.h"
#include "rec/waybill_request.h"

namespace vexorec {

namespace {

// The new trip: the carrier's CUIT, the driver's CUIT (left out when empty)
// and the number plate, from header positions 10, 11 and 14 as generation
// sends them.
std::string TripChangeBody(const std::string& waybill_code, const InputRecord& header) {
  RequestLines body;
  body.Element(9, "codRemito", waybill_code);
  body.Element(9, "cuitTransportista", Field(header, 10));
  body.ElementUnlessEmpty(9, "cuitConductor", Field(header, 11));
  body.Line(9, "<vehiculo>");
  body.Element(12, "dominioVehiculo", TrimText(Field(header, 14)));
  body.Line(9, "</vehiculo>");
  return body.text();
}

}  // namespace

Outcome ModifyTrip(RunContext& run, const std::string& waybill_code,
                   const std::vector<InputRecord>& headers) {
  static const InputRecord kNoHeader;
  const InputRecord& header = headers.empty() ? kNoHeader : headers.front();
  const char* undetermined = "ERROR INDETERMINADO MODIFICAR VIAJE... REVISAR XML RESPUESTA";
  RecExchange rec(run, "modificarViaje");
  if (!rec.Connect()) return {};
  const std::string body = TripChangeBody(waybill_code, header);
  const SentCall sent =
      WaybillCall("modificarViaje", waybill_code, "", body,
                  {Field(header, 10), Field(header, 11), TrimText(Field(header, 14))});
  const GuardedOutcome outcome = SendGuarded(run, rec, sent, body, undetermined);
  if (outcome.kind == GuardedOutcome::kStop) return {};
  const bool recovered = outcome.kind == GuardedOutcome::kRecovered;
  const ResponsePairs& pairs = recovered ? outcome.pairs : rec.pairs();
  if (FindExact(pairs, "MODIFICARVIAJERETURN") == std::string::npos) {
    ReportAnswerProblem(run, undetermined);
    return {true, {}};
  }
  Outcome record = ReportDecision(
      run, pairs,
      {"MODIFICACION DE VIAJE", "APROBADA", "OBSERVADA", "MODIFICACION DE VIAJE RECHAZADA POR AFIP",
       true, recovered ? kRecoveredNote : ""});
  RecordResultRow(run, {{"codremito", LookupByName(pairs, "CODREMITO")},
                        {"resultado", LookupByName(pairs, "RESULTADO")}});
  return record;
}

Outcome ModifyTripCommand(RunContext& run) {
  Settings& s = run.s;
  const bool read =
      s.params.source_type == "CSV" ? ReadCsvHeader(run) : ReadSqlInput(run, s.params.source_type);
  if (!read || !CheckWaybillInput(run, kTripChangeHeaderRules, /*with_items=*/false)) return {};
  return ModifyTrip(run, Position(s, 9), s.input.headers);
}

}  // namespace vexorec
