// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// Runs authorization and denial against prepared answers and compares the request sent, the boxes,
// the result and error lines and the returned values. Code builds one code and description group
// of an observation list, and the fixture's Authorize queues an answer before making the call.
// Boxes and result lines accumulate within a test, so their order can be compared.
std::string Code(const std::string& code, const std::string& description) {
  return "<codigoDescripcion><codigo>" + code + "</codigo><descripcion>" + description +
         "</descripcion></codigoDescripcion>";
}

class AuthorizeTest : public RecTest {
 protected:
  // The answer has to be set before the call, which uses it up as the service's reply. The waybill
  // code is fixed at 77, so the answers below repeat it.
  Outcome Authorize(const std::string& action, const std::string& inner) {
    AnswerWith(RecAnswer("autorizarRemito", inner));
    return AuthorizeWaybill(run, action, "77");
  }
};

// The code has to come before the state letter, and nothing may follow the letter inside the
// request element; the search text covers the closing tag for that reason.
TEST_F(AuthorizeTest, SendsCodeAndStateLetter) {
  Authorize("D", "<codRemito>77</codRemito><resultado>A</resultado>");
  EXPECT_NE(LastPosted().find("         <codRemito>77</codRemito>\r\n"
                              "         <estado>D</estado>\r\n"
                              "      </rem:autorizarRemitoRequest>"),
            std::string::npos);
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"REMITO CODIGO 77\r\nRESULTADO APROBADO"});
  EXPECT_EQ(Read(run.s.files.result), "77,A\r\n");
}

// The event comes first in the answer, so the look-ups by name reach its code and description
// before those of the observations. Blanks around both are trimmed: " 12" is shown as 12.
TEST_F(AuthorizeTest, EventThenObservationsThenOutcome) {
  Outcome record =
      Authorize("A",
                "<codRemito>77</codRemito><resultado>O</resultado><evento><codigo> 12</codigo>"
                "<descripcion>Autorizado </descripcion></evento><arrayObservaciones>" +
                    Code("5", "primera") + Code("6", "segunda") + "</arrayObservaciones>");
  EXPECT_EQ(env.BoxTexts(),
            (std::vector<std::string>{"EVENTO : 12\r\nAutorizado", "OBSERVACION : 5\r\nprimera",
                                      "OBSERVACION : 6\r\nsegunda",
                                      "REMITO CODIGO 77\r\nRESULTADO OBSERVADO"}));
  EXPECT_EQ(Read(run.s.files.result), "77,O\r\n");
  EXPECT_EQ(record.values, (std::vector<std::string>{"T", "77", "O"}));
}

// Without an event the look-ups run on into the observation list. CODIGO matches the empty
// CODIGODESCRIPCION container by prefix, hence the blank code, and DESCRIPCION finds "primera",
// which is then shown a second time as an observation.
TEST_F(AuthorizeTest, WithoutEventTheObservationContainerAnswersTheEvent) {
  Authorize("A", "<codRemito>77</codRemito><resultado>A</resultado><arrayObservaciones>" +
                     Code("5", "primera") + "</arrayObservaciones>");
  EXPECT_EQ(env.BoxTexts(),
            (std::vector<std::string>{"EVENTO : \r\nprimera", "OBSERVACION : 5\r\nprimera",
                                      "REMITO CODIGO 77\r\nRESULTADO APROBADO"}));
}

TEST_F(AuthorizeTest, NoDescriptionNoEventBox) {
  Authorize("A", "<codRemito>77</codRemito><resultado>A</resultado>");
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"REMITO CODIGO 77\r\nRESULTADO APROBADO"});
}

// A missing result letter is handled like R: the box and the returned "F" are the same, and the
// line keeps its comma with nothing after it.
TEST_F(AuthorizeTest, RejectionStillWritesTheLine) {
  struct Case {
    std::string inner;
    std::string line;
  } cases[] = {{"<codRemito>77</codRemito><resultado>R</resultado>", "77,R\r\n"},
               {"<codRemito>77</codRemito>", "77,\r\n"}};
  for (const Case& c : cases) {
    env.boxes.clear();
    // Result lines are appended, so the file of the previous case has to go or the second
    // comparison would see both lines.
    env.DeleteFile(run.s.files.result);
    Outcome record = Authorize("A", c.inner);
    EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"AUTORIZACION RECHAZADA POR AFIP"});
    EXPECT_EQ(Read(run.s.files.result), c.line);
    EXPECT_EQ(record.values, std::vector<std::string>{"F"});
  }
}

TEST_F(AuthorizeTest, SilentRunShowsNothingAndWritesAll) {
  run.s.params.silent = true;
  Authorize("A", "<codRemito>77</codRemito><resultado>O</resultado><arrayObservaciones>" +
                     Code("5", "x") + "</arrayObservaciones>");
  EXPECT_TRUE(env.boxes.empty());
  EXPECT_EQ(Read(run.s.files.result), "77,O\r\n");
  // This text has no return element, so the call ends as undetermined; the error line is written
  // although the run is silent.
  AnswerWith("ERROR");
  AuthorizeWaybill(run, "A", "77");
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{
                              "ERROR INDETERMINADO AUTORIZAR REMITO... REVISAR XML RESPUESTA"});
}

// A service error ends the operation before ReportDecision is reached: the outcome is not
// evaluated and no result file appears, only the error's own box and line.
TEST_F(AuthorizeTest, RecordedError2201GivesItsLineOnly) {
  AnswerWith(RecordedAnswer(VEXOREC_AFIP_DIR, "autorizarRemito-error-2201.xml"));
  EXPECT_FALSE(AuthorizeWaybill(run, "A", "30").evaluated);
  EXPECT_EQ(ErrorLines(),
            std::vector<std::string>{"2201 - No es un autorizador valido para este remito"});
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{
                                "ERROR : 2201\r\nNo es un autorizador valido para este remito"});
  EXPECT_FALSE(env.FileExists(run.s.files.result));
}

}  // namespace
}  // namespace vexorec
