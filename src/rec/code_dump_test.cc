// SPDX-License-Identifier: Apache-2.0
#include "rec/code_dump.h"

#include <gtest/gtest.h>

#include "base/test_env.h"

namespace vexorec {
namespace {

// Feeds hand-made pair lists to DumpCodes and compares the number of lines returned with the
// content of a file in a temporary folder. One test covers which pairs are taken, the other a
// table with no entries.
class CodeDumpTest : public ::testing::Test {
 protected:
  std::string Dumped() {
    std::string content;
    env.ReadFile(file, &content);
    return content;
  }
  TempDir dir;
  TestEnv env;
  // Members are initialized in the order declared, so dir has to stand above this one, which asks
  // it for the path.
  std::string file = dir.File("table.csv");
};

// The answer index is 2, so the CODIGO at index 0 is left out. CODIGODESCRIPCIONSTRING merely
// begins with the name and is passed over, which leaves ACE, X, 12 and LAST: four lines.
TEST_F(CodeDumpTest, WritesEveryCodeAfterTheAnswerToTheEndOfTheResponse) {
  ResponsePairs pairs = {{"CODIGO", "0"},  // before the answer: not part of the table
                         {"DESCRIPCION", "before"},
                         {"ARRAYTIPOSESTADO", ""},
                         {"CODIGODESCRIPCIONSTRING", ""},
                         {"CODIGO", "ACE"},
                         {"DESCRIPCION", "Aceptado, con reparos"},
                         {"CODIGO", "X"},
                         {"ORDEN", "taken whatever its name"},
                         {"ARRAYOBSERVACIONES", ""},
                         {"CODIGO", "12"},
                         {"DESCRIPCION", "observation"},
                         {"CODIGO", "LAST"}};
  EXPECT_EQ(DumpCodes(&env, pairs, 2, file), 4u);
  EXPECT_EQ(
      Dumped(),
      "ACE,Aceptado, con reparos\r\nX,taken whatever its name\r\n12,observation\r\nLAST,\r\n");
}

TEST_F(CodeDumpTest, TableWithoutEntriesCreatesNoFile) {
  ResponsePairs pairs = {{"CONSULTARCODIGOSDOMICILIORETURN", ""}, {"ARRAYDOMICILIOS", ""}};
  EXPECT_EQ(DumpCodes(&env, pairs, 1, file), 0u);
  EXPECT_FALSE(env.FileExists(file));
}

}  // namespace
}  // namespace vexorec
