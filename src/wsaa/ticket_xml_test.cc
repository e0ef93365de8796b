// SPDX-License-Identifier: Apache-2.0
#include "wsaa/ticket_xml.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "run/run_reporter.h"
#include "wsaa/test_ticket.h"

namespace vexorec {
namespace {

// Checks how ticket XML becomes pairs, using recorded AFIP answers and small hand-made documents.
// The tests compare names, values and order, since duplicates and document order are part of the
// result. The fixture's env holds the files, among them the debug dump, and run is built from its
// address, so env is declared first.
class TicketXmlTest : public ::testing::Test {
 protected:
  TicketXmlTest() : run(&env) {}
  std::string Recorded(const std::string& name) {
    std::string text;
    EXPECT_TRUE(env.ReadFile(std::string(VEXOREC_AFIP_DIR) + "/recorded/" + name, &text));
    return text;
  }
  TempDir dir;
  TestEnv env;
  ReportedRun run;
};

TEST_F(TicketXmlTest, RecordedWsaaTicketGivesItsTicketPairsInDocumentOrder) {
  // In the recorded answer the ticket is escaped text inside another element; it has to pass
  // through StoredTicketText first to become elements that the reader can find.
  std::string stored = StoredTicketText(Recorded("loginCms-ticket.xml"));
  ResponsePairs pairs = ReadTicketXml(run, stored, "TA");
  ASSERT_EQ(pairs.size(), 5u);
  EXPECT_EQ(pairs[0],
            ResponsePair("DESTINATION", "SERIALNUMBER=CUIT 20267565393, CN=reingart2021"));
  EXPECT_EQ(pairs[1], ResponsePair("GENERATIONTIME", "2021-08-01 19:33:03.653"));
  // The recorded value is 2021-08-02T07:33:03.653-03:00: the T becomes a space and the zone is
  // dropped without shifting the time.
  EXPECT_EQ(pairs[2], ResponsePair("EXPIRATIONTIME", "2021-08-02 07:33:03.653"));
  EXPECT_EQ(pairs[3].first, "TOKEN");
  EXPECT_EQ(pairs[3].second.rfind("PD94bWwgdmVyc2lvbj0i", 0), 0u);
  EXPECT_EQ(pairs[3].second.substr(pairs[3].second.size() - 8), "c28+Cg==");
  EXPECT_EQ(pairs[4].first, "SIGN");
  EXPECT_EQ(pairs[4].second.rfind("DCqYXHrMpBB+IQPXP8vh9SWw", 0), 0u);
  EXPECT_EQ(pairs[4].second.substr(pairs[4].second.size() - 5), "hp3o=");
  EXPECT_EQ(ReadTicketXml(run, stored, "ta"), pairs);
  EXPECT_TRUE(ReadTicketXml(run, stored, "REC").empty());
}

TEST_F(TicketXmlTest, FaultsAndOtherDocuments) {
  // Both faultstring elements come back, in order, and the undeclared soap prefix does not stop
  // the reading.
  EXPECT_EQ(ReadTicketXml(run,
                          "<soap:Envelope><soap:Fault><faultcode>ns1:x</faultcode><faultstring>A"
                          "</faultstring><faultstring>B</faultstring></soap:Fault></soap:Envelope>",
                          "TA"),
            (ResponsePairs{{"FAULTCODE", "ns1:x"}, {"FAULTSTRING", "A"}, {"FAULTSTRING", "B"}}));
  EXPECT_TRUE(ReadTicketXml(run, Recorded("consultarTiposEstado.xml"), "TA").empty());
  EXPECT_TRUE(ReadTicketXml(run, "ERROR", "TA").empty());
  EXPECT_TRUE(ReadTicketXml(run, "", "TA").empty());
}

TEST_F(TicketXmlTest, ValuesAreTrimmedAndDatesRewritten) {
  // A bare date turns into day/month/year, while a date with a time keeps its order. Text on both
  // sides of a child element gives an empty value, but text followed only by a child is kept.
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
    EXPECT_EQ(ReadTicketXml(run, c.element, "TA"), (ResponsePairs{{"EXPIRATIONTIME", c.value}}))
        << c.element;
  }
}

TEST_F(TicketXmlTest, DebugModeDumpsEveryPairAndOtherwiseRemovesTheDump) {
  // Names are padded to 40 columns, so 45 letters show that a longer one is not cut.
  const std::string name45(45, 'n');
  const std::string xml =
      "<?xml version=\"1.0\"?><a><token>t</token><" + name45 + ">v</" + name45 + "></a>";
  run.s.debug = true;
  ReadTicketXml(run, xml, "TA");
  std::string dump;
  ASSERT_TRUE(env.ReadFile("valores.txt", &dump));
  EXPECT_EQ(dump, "XML" + std::string(37, ' ') + "  ----->   \r\n" + "A" + std::string(39, ' ') +
                      "  ----->   \r\n" + "TOKEN" + std::string(35, ' ') + "  ----->   t\r\n" +
                      std::string(45, 'N') + "  ----->   v\r\n");
  run.s.debug = false;
  // Reading again without debug mode must remove the earlier dump.
  ReadTicketXml(run, xml, "TA");
  EXPECT_FALSE(env.FileExists("valores.txt"));
}

}  // namespace
}  // namespace vexorec
