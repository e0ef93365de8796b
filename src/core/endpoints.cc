// SPDX-License-Identifier: Apache-2.0
#include "core/endpoints.h"

#include "core/params.h"

namespace vexorec {

namespace {

struct AfipHosts {
  const char* rec_url;
  const char* wsaa_url;
  const char* destination_dn;
};

// AFIP's published hosts. Only the production WSAA URL carries a query.
constexpr AfipHosts kProduction = {"https://serviciosjava.afip.gob.ar/wsremcarne/RemCarneService",
                                   "https://wsaa.afip.gov.ar/ws/services/LoginCms?WSDL",
                                   "cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239"};
constexpr AfipHosts kTesting = {"https://fwshomo.afip.gov.ar/wsremcarne/RemCarneService",
                                "https://wsaahomo.afip.gov.ar/ws/services/LoginCms",
                                "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239"};

// The value of an override variable, or `fallback` when it is unset.
std::string Override(Env* env, const char* variable, const char* fallback) {
  std::string value = Trim(env->GetEnv(variable));
  return value.empty() ? fallback : value;
}

}  // namespace

Endpoints EndpointsFor(Env* env, const std::string& server_type) {
  const AfipHosts& hosts = server_type == "P" ? kProduction : kTesting;
  Endpoints endpoints;
  endpoints.rec_url = Override(env, "VEXOREC_REC_URL", hosts.rec_url);
  endpoints.wsaa_url = Override(env, "VEXOREC_WSAA_URL", hosts.wsaa_url);
  endpoints.destination_dn = hosts.destination_dn;
  endpoints.service = "wsremcarne";
  endpoints.unique_id = "1417549073";
  return endpoints;
}

}  // namespace vexorec
