// SPDX-License-Identifier: Apache-2.0
// QueryWaybillStates: a waybill's history, one result line per state it
// went through: the state, its date, and the CUIT and name of who brought
// it there.
#include "rec/waybill_states.h"

#include <array>
#include <string_view>

#include "core/output_files.h"
#include "core/params.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"
#include "rec/waybill_report.h"

namespace vexorec {

namespace {

constexpr char kUndetermined[] = "ERROR INDETERMINADO ESTADOS REMITO... REVISAR XML RESPUESTA";

// The fields of one state in the answer's order (InfoEstadoRemitoType).
constexpr std::array<const char*, 4> kStateFields = {"ESTADO", "FECHA", "CUITUSUARIO",
                                                     "DESCUSUARIO"};

size_t StateSlot(const std::string& name) {
  for (size_t k = 0; k < kStateFields.size(); ++k) {
    if (name == kStateFields[k]) return k;
  }
  return kStateFields.size();
}

bool IsHistoryName(std::string_view name) { return name == "FECHA" || IsRecElementName(name); }

}  // namespace

ResponsePairs HistoryPairs(const std::string& response) {
  return WalkXml(response, nullptr, IsHistoryName);
}

std::string StateLines(const ResponsePairs& pairs, size_t* count) {
  std::string lines;
  *count = 0;
  const size_t list = FindExact(pairs, "ARRAYESTADOS");
  if (list == std::string::npos) return lines;
  for (size_t i = list + 1; i < pairs.size(); ++i) {
    if (pairs[i].first != "ESTADOS") continue;
    // A state runs over the state fields that follow its ESTADOS, each once,
    // up to the next state or anything else.
    std::array<std::string, kStateFields.size()> fields;
    std::array<bool, kStateFields.size()> seen{};
    for (size_t j = i + 1; j < pairs.size(); ++j) {
      const size_t slot = StateSlot(pairs[j].first);
      if (slot == kStateFields.size() || seen[slot]) break;
      seen[slot] = true;
      fields[slot] = pairs[j].second;
    }
    lines += ResultLine({fields[0], fields[1], fields[2], fields[3]});
    lines += "\r\n";
    ++*count;
  }
  return lines;
}

Outcome QueryWaybillStates(RunContext& run, const std::string& waybill_code,
                           const std::string& request_id) {
  RequestLines body;
  if (!WaybillKeyLines(run, waybill_code, request_id, &body)) return {};
  RecExchange rec(run, "consultarEstadosRemito");
  if (!rec.Run(body.text())) return {};
  if (FindExact(rec.pairs(), "ESTADOSREMITOSRETURN") == std::string::npos) {
    ReportAnswerProblem(run, kUndetermined);
    return {true, {}};
  }
  size_t count = 0;
  const std::string lines = StateLines(HistoryPairs(rec.response()), &count);
  if (!run.s.params.silent) {
    run.report.Inform("REMITO COD. " + LookupExact(rec.pairs(), "CODREMITO") +
                          "\r\nCANTIDAD DE ESTADOS: " + std::to_string(count),
                      run.s.version);
  }
  // One append for the whole history; none for a waybill without states.
  if (!lines.empty()) run.report.ResultLines(lines);
  return {true, {}};
}

Outcome StatesCommand(RunContext& run) {
  return QueryWaybillStates(run, Position(run.s, 9), Position(run.s, 10));
}

}  // namespace vexorec
