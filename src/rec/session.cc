#include "rec/session.h"

#include "run/output_files.h"
#include "run/params.h"
#include "wsaa/ticket_store.h"

namespace vexorec {

namespace {

struct Endpoints {
  const char* rec_url;
  const char* wsaa_url;
  const char* destination_dn;
};

// AFIP's published hosts. Only the production WSAA URL carries a query.
constexpr Endpoints kProduction = {"https://serviciosjava.afip.gob.ar/wsremcarne/RemCarneService",
                                   "https://wsaa.afip.gov.ar/ws/services/LoginCms?WSDL",
                                   "cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239"};
constexpr Endpoints kTesting = {"https://fwshomo.afip.gov.ar/wsremcarne/RemCarneService",
                                "https://wsaahomo.afip.gov.ar/ws/services/LoginCms",
                                "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239"};

// The value of an override variable, or `fallback` when it is unset.
std::string Override(Env* env, const char* variable, const char* fallback) {
  std::string value = Trim(env->GetEnv(variable));
  return value.empty() ? fallback : value;
}

}  // namespace

void ReportTicketFailure(RunContext& run) {
  run.ui.MSGEXCLAMATION("PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR...",
                        run.s.CVERSION);
  WriteErrorLine(run, "PROBLEMAS CON EL TICKET DE ACCESO");
}

bool CONEXIONWS(RunContext& run, OperationState& op, const std::string& cuit,
                const std::string& server_type, bool /*debug: no effect here*/) {
  Settings& s = run.s;
  const bool production = server_type == "P";
  const Endpoints& endpoints = production ? kProduction : kTesting;
  s.CWSNEGURL = Override(run.env, "VEXOREC_REC_URL", endpoints.rec_url);
  s.CWSAAURL = Override(run.env, "VEXOREC_WSAA_URL", endpoints.wsaa_url);
  s.CDESTINATIONDN = endpoints.destination_dn;
  s.CSERVICIOWEB = "wsremcarne";
  s.CIDUNICO = "1417549073";

  const std::string ticket_file = TicketFileName(s.CPATHOUT, cuit, server_type);
  if (!LEERULTIMOTKT(run, op, ticket_file, cuit)) {
    ReportTicketFailure(run);
    return false;
  }
  if (Trim(op.CTOKEN).empty() || Trim(op.CSIGN).empty()) {
    run.ui.MSGEXCLAMATION("ERROR EN TOKEN O SIGN", s.CVERSION);
    return false;
  }
  return true;
}

}  // namespace vexorec
