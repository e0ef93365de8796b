// SPDX-License-Identifier: Apache-2.0
#include "core/endpoints.h"

#include <gtest/gtest.h>

#include "base/test_env.h"

namespace vexorec {
namespace {

// Checks which URLs and names a server type selects, and how the two override variables change the
// URLs. The expected values are written out in full, so a changed host or name fails here.
TEST(EndpointsTest, AfipHostsPerServerType) {
  const struct {
    const char* server_type;
    const char* rec;
    const char* wsaa;
    const char* dn;
  } cases[] = {
      {"P", "https://serviciosjava.afip.gob.ar/wsremcarne/RemCarneService",
       "https://wsaa.afip.gov.ar/ws/services/LoginCms?WSDL",
       "cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239"},
      {"H", "https://fwshomo.afip.gov.ar/wsremcarne/RemCarneService",
       "https://wsaahomo.afip.gov.ar/ws/services/LoginCms",
       "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239"},
      {"p", "https://fwshomo.afip.gov.ar/wsremcarne/RemCarneService",
       "https://wsaahomo.afip.gov.ar/ws/services/LoginCms",
       "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239"},
  };
  TestEnv env;
  env.vars["VEXOREC_REC_URL"] = "  ";  // blank: no override
  // The lower-case "p" row expects the testing hosts: only an exact "P" selects production.
  for (const auto& c : cases) {
    const Endpoints e = EndpointsFor(&env, c.server_type);
    EXPECT_EQ(e.rec_url, c.rec) << c.server_type;
    EXPECT_EQ(e.wsaa_url, c.wsaa) << c.server_type;
    EXPECT_EQ(e.destination_dn, c.dn) << c.server_type;
    EXPECT_EQ(e.service, "wsremcarne");
    EXPECT_EQ(e.unique_id, "1417549073");
  }
}

TEST(EndpointsTest, OverridesReplaceTheUrlsOfBothModes) {
  TestEnv env;
  // The spaces around the URL are trimmed before use, so the expected value has none.
  env.vars["VEXOREC_WSAA_URL"] = " https://127.0.0.1:8443/ws/services/LoginCms ";
  env.vars["VEXOREC_REC_URL"] = "https://127.0.0.1:8443/wsremcarne/RemCarneService";
  // An override wins after the mode has picked its hosts, so both modes must give the same two
  // URLs.
  for (const char* mode : {"P", "H"}) {
    const Endpoints e = EndpointsFor(&env, mode);
    EXPECT_EQ(e.rec_url, "https://127.0.0.1:8443/wsremcarne/RemCarneService");
    EXPECT_EQ(e.wsaa_url, "https://127.0.0.1:8443/ws/services/LoginCms");
  }
}

}  // namespace
}  // namespace vexorec
