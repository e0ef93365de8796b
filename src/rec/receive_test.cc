// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// Runs RegisterReception against prepared answers and checks the request posted, the boxes, the
// result file and the returned values. Receive sets an answer wrapped for registrarRecepcion
// before it makes the call for waybill 77. The undetermined case needs a different wrapper, so it
// sets its answer and makes the call itself.
class ReceiveTest : public RecTest {
 protected:
  Outcome Receive(const std::string& inner, const std::string& state = "ACE",
                  const std::string& category = "4") {
    AnswerWith(RecAnswer("registrarRecepcion", inner));
    return RegisterReception(run, state, "77", category);
  }
};

TEST_F(ReceiveTest, SendsCodeStateAndCategoryEvenWhenEmpty) {
  Receive("<codRemito>77</codRemito><resultado>A</resultado>", "", "");
  // The expected text runs up to the closing tag, so it also fixes the order of the elements and
  // that none follows the category.
  EXPECT_NE(LastPosted().find("         <codRemito>77</codRemito>\r\n"
                              "         <estado></estado>\r\n"
                              "         <categoriaReceptor></categoriaReceptor>\r\n"
                              "      </rem:registrarRecepcionRequest>"),
            std::string::npos);
}

TEST_F(ReceiveTest, ApprovedReceptionIsTheLastBox) {
  Outcome record = Receive(
      "<codRemito>77</codRemito><resultado>A</resultado><evento><codigo>1</codigo>"
      "<descripcion>Recibido</descripcion></evento>");
  // The event's box comes first although the event follows the result in the answer.
  EXPECT_EQ(env.BoxTexts(), (std::vector<std::string>{"EVENTO : 1\r\nRecibido",
                                                      "REMITO CODIGO 77\r\nRECEPCION APROBADA"}));
  EXPECT_EQ(Read(run.s.files.result), "77,A\r\n");
  EXPECT_EQ(record.values, (std::vector<std::string>{"T", "77", "A"}));
}

TEST_F(ReceiveTest, ObservedAndRejectedReceptions) {
  Receive("<codRemito>77</codRemito><resultado>O</resultado>");
  EXPECT_EQ(env.BoxTexts().back(), "REMITO CODIGO 77\r\nRECEPCION OBSERVADA");
  Outcome record = Receive("<codRemito>77</codRemito><resultado>R</resultado>");
  EXPECT_EQ(env.BoxTexts().back(), "RECEPCION RECHAZADA POR AFIP");
  // The second call adds its line after the first one's, and a rejection is written there too.
  EXPECT_EQ(Read(run.s.files.result), "77,O\r\n77,R\r\n");
  // A rejection returns "F" alone, without the code and result that follow "T".
  EXPECT_EQ(record.values, std::vector<std::string>{"F"});
}

TEST_F(ReceiveTest, UndeterminedAnswer) {
  // The answer says "A" but belongs to another operation, so the lookup of
  // REGISTRARRECEPCIONRETURN fails and the result is not used.
  AnswerWith(RecAnswer("autorizarRemito", "<resultado>A</resultado>"));
  Outcome record = RegisterReception(run, "ACE", "77", "4");
  EXPECT_FALSE(record.evaluated);
  const std::string text = "ERROR INDETERMINADO RECEPCION REMITO... REVISAR XML RESPUESTA";
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{text});
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{text});
  // The function returns before ReportDecision, so no result line is written.
  EXPECT_FALSE(env.FileExists(run.s.files.result));
}

}  // namespace
}  // namespace vexorec
