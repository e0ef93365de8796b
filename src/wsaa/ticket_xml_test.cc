#include "wsaa/ticket_xml.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "wsaa/test_ticket.h"

namespace vexorec {
namespace {

class LeerXmlTest : public ::testing::Test {
 protected:
  LeerXmlTest() : run(&env) {}
  std::string Recorded(const std::string& name) {
    std::string text;
    EXPECT_TRUE(env.ReadFile(std::string(VEXOREC_AFIP_DIR) + "/recorded/" + name, &text));
    return text;
  }
  TempDir dir;
  TestEnv env;
  RunContext run;
};

TEST_F(LeerXmlTest, RecordedWsaaTicketGivesItsTicketPairsInDocumentOrder) {
  std::string stored = StoredTicketText(Recorded("loginCms-ticket.xml"));
  ResponsePairs pairs = LEERXML(run, stored, "TA");
  ASSERT_EQ(pairs.size(), 5u);
  EXPECT_EQ(pairs[0],
            ResponsePair("DESTINATION", "SERIALNUMBER=CUIT 20267565393, CN=reingart2021"));
  EXPECT_EQ(pairs[1], ResponsePair("GENERATIONTIME", "2021-08-01 19:33:03.653"));
  EXPECT_EQ(pairs[2], ResponsePair("EXPIRATIONTIME", "2021-08-02 07:33:03.653"));
  EXPECT_EQ(pairs[3].first, "TOKEN");
  EXPECT_EQ(pairs[3].second.rfind("PD94bWwgdmVyc2lvbj0i", 0), 0u);
  EXPECT_EQ(pairs[3].second.substr(pairs[3].second.size() - 8), "c28+Cg==");
  EXPECT_EQ(pairs[4].first, "SIGN");
  EXPECT_EQ(pairs[4].second.rfind("DCqYXHrMpBB+IQPXP8vh9SWw", 0), 0u);
  EXPECT_EQ(pairs[4].second.substr(pairs[4].second.size() - 5), "hp3o=");
  EXPECT_EQ(LEERXML(run, stored, "ta"), pairs);
  EXPECT_TRUE(LEERXML(run, stored, "REC").empty());
}

TEST_F(LeerXmlTest, FaultsAndOtherDocuments) {
  EXPECT_EQ(LEERXML(run,
                    "<soap:Envelope><soap:Fault><faultcode>ns1:x</faultcode><faultstring>A"
                    "</faultstring><faultstring>B</faultstring></soap:Fault></soap:Envelope>",
                    "TA"),
            (ResponsePairs{{"FAULTCODE", "ns1:x"}, {"FAULTSTRING", "A"}, {"FAULTSTRING", "B"}}));
  EXPECT_TRUE(LEERXML(run, Recorded("consultarTiposEstado.xml"), "TA").empty());
  EXPECT_TRUE(LEERXML(run, "ERROR", "TA").empty());
  EXPECT_TRUE(LEERXML(run, "", "TA").empty());
}

TEST_F(LeerXmlTest, ValuesAreTrimmedAndDatesRewritten) {
  const struct {
    const char* element;
    const char* value;
  } cases[] = {
      {"<expirationTime>2024-03-01T12:10:05.123-03:00</expirationTime>", "2024-03-01 12:10:05.123"},
      {"<expirationTime>\r\n\t 2024-03-01 </expirationTime>", "01/03/2024"},
      {"<expirationTime>2024-03-01T12:10</expirationTime>", "2024-03-01 12:10"},
      {"<expirationTime/>", ""},
      {"<expirationTime>a<b/>c</expirationTime>", ""},
      {"<expirationTime>x<b/></expirationTime>", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LEERXML(run, c.element, "TA"), (ResponsePairs{{"EXPIRATIONTIME", c.value}}))
        << c.element;
  }
}

TEST_F(LeerXmlTest, DebugModeDumpsEveryPairAndOtherwiseRemovesTheDump) {
  const std::string name45(45, 'n');
  const std::string xml =
      "<?xml version=\"1.0\"?><a><token>t</token><" + name45 + ">v</" + name45 + "></a>";
  run.s.LDEBUG = true;
  LEERXML(run, xml, "TA");
  std::string dump;
  ASSERT_TRUE(env.ReadFile("valores.txt", &dump));
  EXPECT_EQ(dump, "XML" + std::string(37, ' ') + "  ----->   \r\n" + "A" + std::string(39, ' ') +
                      "  ----->   \r\n" + "TOKEN" + std::string(35, ' ') + "  ----->   t\r\n" +
                      std::string(45, 'N') + "  ----->   v\r\n");
  run.s.LDEBUG = false;
  LEERXML(run, xml, "TA");
  EXPECT_FALSE(env.FileExists("valores.txt"));
}

}  // namespace
}  // namespace vexorec
