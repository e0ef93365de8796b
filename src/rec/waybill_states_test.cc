// SPDX-License-Identifier: Apache-2.0
#include "rec/waybill_states.h"

#include <gtest/gtest.h>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// A waybill's history as AFIP answers it: its code, then one estados
// element per state.
std::string History(const std::string& states) {
  // RecAnswer wraps its body in an element named after the operation, but QueryWaybillStates looks
  // for estadosRemitosReturn, so the empty pair of tags is swapped for that element. The length
  // replaced is that of the empty pair, so the body passed must stay "". If the wrapper were not
  // found, replace would throw instead of giving a wrong answer.
  return RecAnswer("consultarEstadosRemito", "")
      .replace(RecAnswer("consultarEstadosRemito", "").find("<consultarEstadosRemitoReturn>"),
               std::string("<consultarEstadosRemitoReturn></consultarEstadosRemitoReturn>").size(),
               "<estadosRemitosReturn><codRemito>30000123</codRemito>" + states +
                   "</estadosRemitosReturn>");
}

// The values are pasted in without escaping, so an argument holding "<" or "&" would change the
// XML.
std::string State(const char* estado, const char* fecha, const char* cuit, const char* name) {
  return std::string("<estados><estado>") + estado + "</estado><fecha>" + fecha +
         "</fecha><cuitUsuario>" + cuit + "</cuitUsuario><descUsuario>" + name +
         "</descUsuario></estados>";
}

class WaybillStatesTest : public RecTest {};

// One line per state, in AFIP's order; dates as every answer's; a comma in
// a name cannot add a field.
TEST_F(WaybillStatesTest, OneLinePerStateAndTheBox) {
  AnswerWith(
      History("<arrayEstados>" + State("PAT", "2022-05-10", "20111111112", "FRIGORIFICO SUR SA") +
              State("PEM", "2022-05-11", "30712345671", "PEREZ, JUAN") +
              State("EMI", "2022-05-11", "20111111112", "FRIGORIFICO SUR SA") + "</arrayEstados>"));
  Outcome result = QueryWaybillStates(run, "30000123");
  EXPECT_TRUE(result.evaluated);
  EXPECT_EQ(LastSoapAction(),
            "http://ar.gob.afip.wsremcarne/RemCarneService/consultarEstadosRemito");
  EXPECT_NE(LastPosted().find("</authRequest>\r\n         <codRemito>30000123</codRemito>\r\n"
                              "      </rem:consultarEstadosRemitoRequest>"),
            std::string::npos);
  // Each line has three commas, the second too: "PEREZ, JUAN" is written "PEREZ; JUAN". 2022-05-11
  // becomes 11/05/2022.
  EXPECT_EQ(Read(run.s.files.result),
            "PAT,10/05/2022,20111111112,FRIGORIFICO SUR SA\r\n"
            "PEM,11/05/2022,30712345671,PEREZ; JUAN\r\n"
            "EMI,11/05/2022,20111111112,FRIGORIFICO SUR SA\r\n");
  // The code in the box is read from the answer's codRemito, not from the argument; the 3 is the
  // count StateLines gives back.
  EXPECT_EQ(env.BoxTexts(),
            std::vector<std::string>{"REMITO COD. 30000123\r\nCANTIDAD DE ESTADOS: 3"});
  EXPECT_FALSE(env.FileExists(run.s.files.error));
}

// A history without states (no list, or an empty one) leaves no line; a
// state without some field leaves that field empty.
TEST_F(WaybillStatesTest, EmptyHistoryAndMissingFields) {
  run.s.params.silent = true;
  // Both histories still carry estadosRemitosReturn, so the query counts as evaluated and is no
  // undetermined answer. StateLines gives "", ResultLines is not called and no result file
  // appears.
  for (const char* empty : {"", "<arrayEstados/>"}) {
    AnswerWith(History(empty));
    EXPECT_TRUE(QueryWaybillStates(run, "30000123").evaluated) << empty;
    EXPECT_FALSE(env.FileExists(run.s.files.result)) << empty;
    EXPECT_FALSE(env.FileExists(run.s.files.error)) << empty;
  }
  EXPECT_TRUE(env.boxes.empty());
  AnswerWith(
      History("<arrayEstados><estados><estado>ANU</estado><cuitUsuario>20111111112</cuitUsuario>"
              "</estados></arrayEstados>"));
  QueryWaybillStates(run, "30000123");
  EXPECT_EQ(Read(run.s.files.result), "ANU,,20111111112,\r\n");
}

TEST(StateLinesTest, StatesEndAtTheFirstPairThatIsNoStateField) {
  // The second ESTADO repeats a field already seen, so it closes the first state at "PAT,1,,". EMI
  // is then skipped, because only an ESTADOS pair opens a state. ARRAYERRORES closes the last one,
  // which leaves two lines.
  const ResponsePairs pairs = {{"ARRAYESTADOS", ""}, {"ESTADOS", ""},     {"ESTADO", "PAT"},
                               {"FECHA", "1"},       {"ESTADO", "EMI"},   {"ESTADOS", ""},
                               {"ESTADO", "ANU"},    {"ARRAYERRORES", ""}};
  size_t count = 0;
  EXPECT_EQ(StateLines(pairs, &count), "PAT,1,,\r\nANU,,,\r\n");
  EXPECT_EQ(count, 2u);
}

// By request id as the query; AFIP's errors and the undetermined answer
// leave their error lines and no result line.
TEST_F(WaybillStatesTest, ByRequestIdErrorsAndUndetermined) {
  run.s.params.silent = true;
  AnswerWith(History("<arrayEstados>" + State("PAT", "2022-05-10", "20111111112", "X") +
                     "</arrayEstados>"));
  // An empty waybill code makes the request id the key that is sent.
  QueryWaybillStates(run, "", "260302360000001");
  EXPECT_NE(LastPosted().find("<idReq>260302360000001</idReq>"), std::string::npos);
  EXPECT_EQ(Read(run.s.files.result), "PAT,10/05/2022,20111111112,X\r\n");

  // The first answer has the right element but carries a service error; the second has another
  // operation's element. The two bytes C3 B3 of the accented letter reach the error file as the
  // single byte A2.
  struct Case {
    std::string answer;
    std::vector<std::string> errors;
  } cases[] = {
      {History("<arrayErrores><codigoDescripcion><codigo>4010</codigo><descripcion>No se "
               "encontr\xC3\xB3 informaci\xC3\xB3n</descripcion></codigoDescripcion>"
               "</arrayErrores>"),
       {"4010 - No se encontr\xA2 informaci\xA2n"}},
      {RecAnswer("consultarRemito", "<codRemito>1</codRemito>"),
       {"ERROR INDETERMINADO ESTADOS REMITO... REVISAR XML RESPUESTA"}},
  };
  for (const Case& c : cases) {
    // The cases share one run and its files: the result line of the query by request id, or the
    // error line of the case before, would otherwise fail the checks below.
    env.DeleteFile(run.s.files.result);
    env.DeleteFile(run.s.files.error);
    AnswerWith(c.answer);
    QueryWaybillStates(run, "30000123");
    EXPECT_FALSE(env.FileExists(run.s.files.result));
    EXPECT_EQ(ErrorLines(), c.errors);
  }
}

}  // namespace
}  // namespace vexorec
