// SPDX-License-Identifier: Apache-2.0
// CheckService: the service's health check (dummy), which tells the state
// of AFIP's application, authentication and database servers. It carries
// no access ticket, so it answers also when the certificate or the login
// is what fails.
#include "core/output_files.h"
#include "core/params.h"
#include "core/run_files.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"

namespace vexorec {

Outcome CheckService(RunContext& run) {
  const Settings& s = run.s;
  RecExchange rec(run, "dummy");
  // For no CUIT: input folder + "pedido_dummy.xml" / "respuesta_dummy.xml".
  rec.SetFiles(LookupRequestFile(s, "dummy", ""), LookupResponseFile(s, "dummy", ""));
  rec.ConnectWithoutLogin();
  if (!rec.Send("")) return {};
  if (FindExact(rec.pairs(), "DUMMYRETURN") == std::string::npos) {
    ReportAnswerProblem(run, "ERROR INDETERMINADO ESTADO DEL SERVICIO... REVISAR XML RESPUESTA");
    return {true, {}};
  }
  const std::string app = LookupExact(rec.pairs(), "APPSERVER");
  const std::string auth = LookupExact(rec.pairs(), "AUTHSERVER");
  const std::string db = LookupExact(rec.pairs(), "DBSERVER");
  if (!s.params.silent) {
    run.report.Inform("SERVIDOR DE APLICACIONES: " + app + "\r\nSERVIDOR DE AUTENTICACION: " +
                          auth + "\r\nSERVIDOR DE BASE DE DATOS: " + db,
                      s.version);
  }
  run.report.ResultLine(ResultLine({app, auth, db}));
  return {true, {}};
}

Outcome HealthCheckCommand(RunContext& run) { return CheckService(run); }

}  // namespace vexorec
