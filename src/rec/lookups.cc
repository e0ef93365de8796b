// SPDX-License-Identifier: Apache-2.0
// QueryMeatTypes, QueryDomiciles and QueryReceivers: three lookups keyed
// by one value, each writing the service's answer to a file of the output
// folder named after the key.
#include "rec/lookups.h"

#include "core/output_files.h"
#include "core/params.h"
#include "rec/code_dump.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"

namespace vexorec {

namespace {

enum class Output { kMeatTypes, kDomiciles, kReceivers };

struct Lookup {
  Output output;
  const char* operation;
  const char* xml_name;     // exchange files: "pedido_" / "respuesta_" + this + cuit
  const char* answer_pair;  // looked up by name
  const char* file_prefix;  // output file: prefix + key + ".csv"
  const char* undetermined;
};

constexpr Lookup kMeatTypes = {
    Output::kMeatTypes,    "consultarTiposCarne",
    "tiposcarne_",         "ARRAYTIPOSCARNE",
    "vexorec_tiposcarne_", "ERROR INDETERMINADO TIPOS CARNE... REVISAR XML RESPUESTA"};
constexpr Lookup kDomiciles = {
    Output::kDomiciles,    "consultarCodigosDomicilio",
    "domicilios_",         "ARRAYDOMICILIOS",
    "vexorec_domicilios_", "ERROR INDETERMINADO CODIGOS DOMICILIO... REVISAR XML RESPUESTA"};
constexpr Lookup kReceivers = {
    Output::kReceivers,      "consultarReceptoresValidos",
    "consultar_receptores_", "RESULTADO",
    "vexorec_receptores_",   "ERROR INDETERMINADO CONSULTAR RECEPTORES... REVISAR XML RESPUESTA"};

// The steps the three share: delete the old output file, exchange, write
// the answer or report the undetermined one.
Outcome RunLookup(RunContext& run, const Lookup& lookup, const std::string& key,
                  const std::string& body) {
  const Settings& s = run.s;
  const std::string& cuit = s.issuer_cuit;
  const std::string file_key = KeyForFileName(key);
  const std::string output_file = LookupOutputFile(s, lookup.file_prefix, file_key);
  DeleteOrReport(run, output_file);  // reported by DeleteOrReport; the lookup goes on

  RecExchange rec(run, lookup.operation);
  rec.SetFiles(LookupRequestFile(s, lookup.xml_name, cuit),
               LookupResponseFile(s, lookup.xml_name, cuit));
  if (!rec.Run(body)) return {};

  const size_t answer = FindByName(rec.pairs(), lookup.answer_pair);
  if (answer == std::string::npos) {
    ReportAnswerProblem(run, lookup.undetermined);
    return {true, {}};
  }
  switch (lookup.output) {
    case Output::kMeatTypes:
      DumpCodes(run.env, rec.pairs(), answer, output_file);
      // Shown in every mode, also when the group had no types.
      run.report.Inform("SE HA GENERADO ARCHIVO VEXOREC_TIPOSCARNE_" + file_key +
                            ".CSV CON EL CONTENIDO DE LA TABLA",
                        s.version);
      break;
    case Output::kDomiciles:
      DumpCodes(run.env, rec.pairs(), answer, output_file);
      break;
    case Output::kReceivers:
      AppendLine(run.env, output_file,
                 Trim(key) + ",RESULTADO," + LineValue(rec.pairs()[answer].second));
      break;
  }
  return {true, {}};
}

}  // namespace

std::string KeyForFileName(const std::string& key) {
  std::string safe = Trim(key);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  return safe;
}

Outcome QueryMeatTypes(RunContext& run, const std::string& meat_group) {
  RequestLines body;
  body.Element(9, "codGrupoCarne", meat_group);
  return RunLookup(run, kMeatTypes, meat_group, body.text());
}

Outcome QueryDomiciles(RunContext& run, const std::string& domicile_cuit) {
  RequestLines body;
  body.Element(9, "cuitTitularDomicilio", domicile_cuit);
  return RunLookup(run, kDomiciles, domicile_cuit, body.text());
}

Outcome QueryReceivers(RunContext& run, const std::string& receiver_cuit) {
  RequestLines body;
  body.Line(9, "<arrayReceptores>");
  body.Line(12, "<receptores>");
  body.Element(15, "cuitReceptor", receiver_cuit);
  body.Line(12, "</receptores>");
  body.Line(9, "</arrayReceptores>");
  return RunLookup(run, kReceivers, receiver_cuit, body.text());
}

Outcome MeatTypesCommand(RunContext& run) { return QueryMeatTypes(run, Position(run.s, 9)); }

Outcome DomicilesCommand(RunContext& run) { return QueryDomiciles(run, Position(run.s, 9)); }

Outcome ReceiversCommand(RunContext& run) { return QueryReceivers(run, Position(run.s, 9)); }

}  // namespace vexorec
