// SPDX-License-Identifier: Apache-2.0
// ReportContingency: an incident on the road (theft, accident, seizure...)
// reported against a waybill, with an optional observation from the
// file vexocont.txt of the input folder.
#include "core/output_files.h"
#include "core/params.h"
#include "rec/decision.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/position_check.h"
#include "rec/recovery.h"
#include "rec/response_reader.h"
#include "rec/result_row.h"

namespace vexorec {

namespace {

// The service's limit for an observation.
constexpr size_t kObservationLimit = 250;

// The first line of vexocont.txt without surrounding blanks, cut to the
// service's limit; "" when the file is missing or its first line is empty.
// The parameter list cannot carry such a text: its blanks are removed.
std::string ObservationFromFile(RunContext& run) {
  std::string text;
  ReadWhole(run.env, ContingencyTextFile(run.s), &text);
  text = TrimText(text.substr(0, text.find_first_of("\r\n")));
  if (text.size() > kObservationLimit) text = TrimText(text.substr(0, kObservationLimit));
  return text;
}

}  // namespace

Outcome ReportContingency(RunContext& run, const std::string& waybill_code,
                          const std::string& contingency_type) {
  if (!IsNumber(contingency_type)) {
    RefusePosition(run, 10, contingency_type, "TIPO DE CONTINGENCIA: UN NUMERO");
    return {};
  }
  const char* undetermined = "ERROR INDETERMINADO INFORMAR CONTINGENCIA... REVISAR XML RESPUESTA";
  RecExchange rec(run, "informarContingencia");
  const std::string observation = ObservationFromFile(run);
  RequestLines body;
  body.Element(9, "codRemito", waybill_code);
  body.Line(9, "<contingencia>");
  body.Element(12, "tipoContingencia", contingency_type);
  body.ElementUnlessEmpty(12, "observacion", observation);
  body.Line(9, "</contingencia>");
  if (!rec.Connect()) return {};
  const SentCall sent = WaybillCall("informarContingencia", waybill_code, contingency_type,
                                    body.text(), {observation});
  const GuardedOutcome outcome = SendGuarded(run, rec, sent, body.text(), undetermined);
  if (outcome.kind == GuardedOutcome::kStop) return {};
  const bool recovered = outcome.kind == GuardedOutcome::kRecovered;
  const ResponsePairs& pairs = recovered ? outcome.pairs : rec.pairs();
  if (FindExact(pairs, "INFORMARCONTINGENCIARETURN") == std::string::npos) {
    ReportAnswerProblem(run, undetermined);
    return {true, {}};
  }
  Outcome record =
      ReportDecision(run, pairs,
                     {"CONTINGENCIA", "APROBADA", "OBSERVADA", "CONTINGENCIA RECHAZADA POR AFIP",
                      true, recovered ? kRecoveredNote : ""});
  RecordResultRow(run, {{"codremito", LookupByName(pairs, "CODREMITO")},
                        {"resultado", LookupByName(pairs, "RESULTADO")}});
  return record;
}

Outcome ContingencyCommand(RunContext& run) {
  return ReportContingency(run, Position(run.s, 9), Trim(Position(run.s, 10)));
}

}  // namespace vexorec
