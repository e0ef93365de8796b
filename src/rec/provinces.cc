// SPDX-License-Identifier: Apache-2.0
// QueryProvinces: the province codes of the service (the destination's
// province of a waybill to a receiver outside the registry), written as a
// code-description file of the output folder as the reference tables are.
#include "core/output_files.h"
#include "core/params.h"
#include "core/run_files.h"
#include "rec/operations.h"
#include "rec/reference_table.h"

namespace vexorec {

namespace {

constexpr ReferenceTable kProvinces = {"consultarProvincias", "provincias", "ARRAYPROVINCIAS",
                                       "vexorec_provincias.csv",
                                       "ERROR INDETERMINADO PROVINCIAS... REVISAR XML RESPUESTA"};

}  // namespace

Outcome QueryProvinces(RunContext& run) {
  // An old file goes first, so a failed fetch never leaves a stale table;
  // one that cannot be deleted is reported and the fetch goes on.
  DeleteOrReport(run, TableOutputFile(run.s, kProvinces.output_file));
  const TableFetch fetch = FetchReferenceTable(run, kProvinces);
  if (fetch == TableFetch::kFailed) return {};
  if (fetch == TableFetch::kWritten) {
    // Shown in every mode: it tells the operator where the table went.
    run.report.Inform("SE HA GENERADO ARCHIVO VEXOREC_PROVINCIAS.CSV CON EL CONTENIDO DE LA TABLA",
                      run.s.version);
  }
  return {true, {}};
}

Outcome ProvincesCommand(RunContext& run) { return QueryProvinces(run); }

}  // namespace vexorec
