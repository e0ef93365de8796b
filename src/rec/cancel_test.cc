// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// Runs cancellation of waybill 30 against prepared and recorded answers and compares boxes, files
// and the returned outcome. Cancel wraps the inner elements in a complete answer and makes the
// call, while the tests for failures set a raw answer themselves.
class CancelTest : public RecTest {
 protected:
  Outcome Cancel(const std::string& inner) {
    AnswerWith(RecAnswer("anularRemito", inner));
    return CancelWaybill(run, "30");
  }
};

// Three calls share one result file, so the lines pile up in call order. The last answer has no
// result letter and still gives a box and the line "30,".
TEST_F(CancelTest, AnyResultLetterIsShownAndWritten) {
  Outcome record = Cancel("<codRemito>30</codRemito><resultado>R</resultado>");
  Cancel("<codRemito>30</codRemito><resultado>A</resultado>");
  Cancel("<codRemito>30</codRemito>");
  EXPECT_EQ(env.BoxTexts(), (std::vector<std::string>{"REMITO COD. 30\r\nRESULTADO R",
                                                      "REMITO COD. 30\r\nRESULTADO A",
                                                      "REMITO COD. 30\r\nRESULTADO "}));
  EXPECT_EQ(Read(run.s.files.result), "30,R\r\n30,A\r\n30,\r\n");
  EXPECT_TRUE(record.evaluated);
  EXPECT_TRUE(record.values.empty());
  EXPECT_NE(LastPosted().find("         <codRemito>30</codRemito>\r\n"
                              "      </rem:anularRemitoRequest>"),
            std::string::npos);
}

TEST_F(CancelTest, RecordedError170WritesOnlyTheErrorLine) {
  run.s.params.silent = true;
  AnswerWith(RecordedAnswer(VEXOREC_AFIP_DIR, "anularRemito-error-170.xml"));
  EXPECT_FALSE(CancelWaybill(run, "30").evaluated);
  // The accented letter is expected as the single byte A2. The escape ends there because n is not
  // a hexadecimal digit.
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"170 - Operaci\xa2n no permitida"});
  EXPECT_FALSE(env.FileExists(run.s.files.result));
  EXPECT_TRUE(env.boxes.empty());
}

// A page that is not a service answer lacks the return element, so the same text goes to the box
// and to the error file.
TEST_F(CancelTest, UndeterminedAnswer) {
  AnswerWith("<html><body>Service Unavailable</body></html>");
  CancelWaybill(run, "30");
  const std::string text = "ERROR INDETERMINADO ANULAR REMITO... REVISAR XML RESPUESTA";
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{text});
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{text});
}

}  // namespace
}  // namespace vexorec
