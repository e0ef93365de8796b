// SPDX-License-Identifier: Apache-2.0
// The operations that change a waybill on the road (a new trip, a
// contingency) and the receiver's and authorizer's listings: what they send,
// what they write, and the positions they refuse before sending anything.
#include <gtest/gtest.h>

#include <functional>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// Checks the road operations and the two listings by calling them directly on the fixture's run.
// The approval and rejection tests install a canned answer first, then compare the posted XML, the
// boxes, the files or the returned values. The refusal test installs no answer, because its calls
// must end before a post. Tests that loop over a table delete the files they compare at the start
// of each round, so that each case sees just its own lines.
class TripChangeTest : public RecTest {
 protected:
  // Positions count from 1: the carrier is 10, the driver 11, the start date 12, the distance 13
  // and the plate 14. The plate has blanks around it and inside it, so a test can tell trimming
  // the ends from removing every blank.
  InputRecord Header() {
    return {"1",           "5",           "20111111112", "",   "MI",          "3", "",    "", "",
            "30555555556", "20666666667", "20220510",    "90", " XY 987 ZW ", "1", "ENV", "0"};
  }
};

TEST_F(TripChangeTest, NewTripSendsCarrierDriverAndPlate) {
  AnswerWith(RecAnswer("modificarViaje", "<codRemito>77</codRemito><resultado>A</resultado>"));
  Outcome record = ModifyTrip(run, "77", {Header()});
  // The expected text is one unbroken run up to the closing request tag, so it fixes the order of
  // the elements as well as their values. The header also carries a start date and a distance, and
  // neither may appear between the driver and the end of the request.
  EXPECT_NE(LastPosted().find("         <codRemito>77</codRemito>\r\n"
                              "         <cuitTransportista>30555555556</cuitTransportista>\r\n"
                              "         <cuitConductor>20666666667</cuitConductor>\r\n"
                              "         <vehiculo>\r\n"
                              "            <dominioVehiculo>XY 987 ZW</dominioVehiculo>\r\n"
                              "         </vehiculo>\r\n"
                              "      </rem:modificarViajeRequest>"),
            std::string::npos)
      << LastPosted();
  EXPECT_EQ(env.BoxTexts(),
            std::vector<std::string>{"REMITO CODIGO 77\r\nMODIFICACION DE VIAJE APROBADA"});
  EXPECT_EQ(Read(run.s.files.result), "77,A\r\n");
  EXPECT_TRUE(ErrorLines().empty());
  // An approval returns "T" followed by the code and the result, whereas the rejections in the
  // next test return a lone "F".
  EXPECT_EQ(record.values, (std::vector<std::string>{"T", "77", "A"}));
}

TEST_F(TripChangeTest, RejectionsWriteTheResultAndAnErrorLine) {
  struct Case {
    const char* operation;
    std::function<Outcome()> call;
    const char* rejected;
  } cases[] = {
      {"modificarViaje", [this] { return ModifyTrip(run, "77", {Header()}); },
       "MODIFICACION DE VIAJE RECHAZADA POR AFIP"},
      {"informarContingencia", [this] { return ReportContingency(run, "77", "5"); },
       "CONTINGENCIA RECHAZADA POR AFIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Result lines are appended, so without these deletions the second case would read "77,R"
    // twice and find the first case's error line before its own.
    env.DeleteFile(run.s.files.result);
    env.DeleteFile(run.s.files.error);
    AnswerWith(RecAnswer(c.operation, "<codRemito>77</codRemito><resultado>R</resultado>"));
    EXPECT_EQ(c.call().values, std::vector<std::string>{"F"});
    EXPECT_EQ(Read(run.s.files.result), "77,R\r\n");
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{c.rejected});
  }
}

TEST_F(TripChangeTest, ContingencyObservationIsTheFirstLineOfItsFileCutTo250) {
  // The line has 309 characters: two blanks, "Robo " with its blank, 300 x and two blanks. The
  // second line written to the file must not reach the request.
  const std::string long_line = "  Robo " + std::string(300, 'x') + "  ";
  run.env->WriteFile(run.s.paths.input_folder + "vexocont.txt", long_line + "\r\notra linea\r\n");
  AnswerWith(
      RecAnswer("informarContingencia", "<codRemito>77</codRemito><resultado>A</resultado>"));
  ReportContingency(run, "77", "5");
  // 5 characters of "Robo " plus 245 x make 250. This also fixes the order of the steps: cutting
  // before trimming would spend two places on the leading blanks and leave only 243 x.
  const std::string expected = "Robo " + std::string(245, 'x');
  EXPECT_NE(LastPosted().find("         <contingencia>\r\n"
                              "            <tipoContingencia>5</tipoContingencia>\r\n"
                              "            <observacion>" +
                              expected +
                              "</observacion>\r\n"
                              "         </contingencia>\r\n"),
            std::string::npos)
      << LastPosted();
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"REMITO CODIGO 77\r\nCONTINGENCIA APROBADA"});
}

TEST_F(TripChangeTest, BadPositionsAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    // The run is passed in as a parameter, so the lambdas in the table need no capture.
    std::function<Outcome(RunContext&)> call;
    const char* error_line;
  } cases[] = {
      {"contingency type", [](RunContext& r) { return ReportContingency(r, "77", "5a"); },
       "POSICION 10 INVALIDA. TIPO DE CONTINGENCIA: UN NUMERO"},
      {"empty contingency type", [](RunContext& r) { return ReportContingency(r, "77", ""); },
       "POSICION 10 INVALIDA. TIPO DE CONTINGENCIA: UN NUMERO"},
      {"reception state", [](RunContext& r) { return ListReceiverWaybills(r, "XYZ", "", "", ""); },
       "POSICION 9 INVALIDA. ESTADO DE RECEPCION: ACE/ACP/NAC/PEN"},
      {"one date alone",
       [](RunContext& r) { return ListReceiverWaybills(r, "", "20220101", "", ""); },
       "POSICION 10 INVALIDA. POSICIONES 10 Y 11: FECHA DESDE Y HASTA AAAAMMDD, AMBAS O NINGUNA"},
      {"role", [](RunContext& r) { return ListAuthorizerWaybills(r, "REC", "", "", ""); },
       "POSICION 9 INVALIDA. ROL: TIT/DEP"},
      {"authorization state",
       [](RunContext& r) { return ListAuthorizerWaybills(r, "TIT", "PEN", "", ""); },
       "POSICION 10 INVALIDA. ESTADO DE AUTORIZACION: PE/AU/RE"},
      {"range without dash",
       [](RunContext& r) { return ListAuthorizerWaybills(r, "", "", "20220101", ""); },
       "POSICION 11 INVALIDA. FECHAS: AAAAMMDD-AAAAMMDD O NINGUNA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.DeleteFile(run.s.files.error);
    EXPECT_FALSE(c.call(run).evaluated);
    // The request list is not cleared between rounds, so this holds only if none of the cases up
    // to this one has posted.
    EXPECT_TRUE(env.http_requests.empty());
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{c.error_line});
  }
}

}  // namespace
}  // namespace vexorec
