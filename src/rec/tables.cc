// SPDX-License-Identifier: Apache-2.0
// DumpReferenceTables: the seven reference tables of the service, each fetched
// with its own call and exchange files and written as a code-description
// file of the output folder.
#include "core/output_files.h"
#include "core/params.h"
#include "rec/code_dump.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/reference_table.h"
#include "rec/response_reader.h"

namespace vexorec {

namespace {

constexpr ReferenceTable kTables[] = {
    {"consultarGruposCarne", "gruposcarne", "ARRAYGRUPOSCARNE", "vexorec_gruposcarne.csv",
     "ERROR INDETERMINADO GRUPOS CARNE... REVISAR XML RESPUESTA"},
    {"consultarPuntosEmision", "puntosemision", "ARRAYPUNTOSEMISION", "vexorec_puntosemision.csv",
     "ERROR INDETERMINADO PUNTOS EMISION... REVISAR XML RESPUESTA"},
    {"consultarTiposComprobante", "tiposcomprobante", "ARRAYTIPOSCOMPROBANTE",
     "vexorec_tiposcomprobante.csv",
     "ERROR INDETERMINADO TIPOS COMPROBANTE... REVISAR XML RESPUESTA"},
    {"consultarTiposContingencia", "tiposcontingencia", "ARRAYTIPOSCONTINGENCIA",
     "vexorec_tiposcontingencia.csv",
     "ERROR INDETERMINADO TIPOS CONTINGENCIA... REVISAR XML RESPUESTA"},
    {"consultarTiposEstado", "tiposestado", "ARRAYTIPOSESTADO", "vexorec_tiposestado.csv",
     "ERROR INDETERMINADO TIPOS ESTADO... REVISAR XML RESPUESTA"},
    {"consultarTiposCategoriaEmisor", "categemisor", "ARRAYCATEGORIASEMISOR",
     "vexorec_tiposcategoriaemisor.csv",
     "ERROR INDETERMINADO TIPOS CATEGORIA EMISOR... REVISAR XML RESPUESTA"},
    {"consultarTiposCategoriaReceptor", "categreceptor", "ARRAYCATEGORIASRECEPTOR",
     "vexorec_tiposcategoriareceptor.csv",
     "ERROR INDETERMINADO TIPOS CATEGORIA RECEPTOR... REVISAR XML RESPUESTA"},
};

}  // namespace

TableFetch FetchReferenceTable(RunContext& run, const ReferenceTable& table) {
  const Settings& s = run.s;
  const std::string& cuit = s.issuer_cuit;
  RecExchange rec(run, table.operation);
  rec.SetFiles(TableRequestFile(s, table.xml_name, cuit),
               TableResponseFile(s, table.xml_name, cuit));
  if (!rec.Run("")) return TableFetch::kFailed;
  const size_t answer = FindByName(rec.pairs(), table.answer_pair);
  if (answer == std::string::npos) {
    ReportAnswerProblem(run, table.undetermined);
    return TableFetch::kUndetermined;
  }
  DumpCodes(run.env, rec.pairs(), answer, TableOutputFile(s, table.output_file));
  return TableFetch::kWritten;
}

Outcome DumpReferenceTables(RunContext& run) {
  const Settings& s = run.s;
  // Old files go first, so a table that fails now is not left with stale
  // content; a file that cannot be deleted is reported and the dump goes on.
  for (const ReferenceTable& table : kTables)
    DeleteOrReport(run, TableOutputFile(s, table.output_file));

  for (const ReferenceTable& table : kTables) {
    if (FetchReferenceTable(run, table) == TableFetch::kFailed) return {};
  }
  // Shown in every mode: it tells the operator where the tables went.
  run.report.Inform("SE HAN GENERADO ARCHIVOS VEXOREC_*.CSV CON EL CONTENIDO DE LAS TABLAS",
                    s.version);
  return {true, {}};
}

Outcome TablesCommand(RunContext& run) { return DumpReferenceTables(run); }

}  // namespace vexorec
