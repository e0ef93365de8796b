// SPDX-License-Identifier: Apache-2.0
#include "rec/operations.h"

#include <gtest/gtest.h>

#include "core/params.h"
#include "rec/recovery.h"

namespace vexorec {
namespace {

// Position 8 as the ERP writes it selects the first row whose letters it is
// a non-empty part of.
TEST(OperationsTest, CommandSelectsTheFirstMatchingRow) {
  struct Case {
    const char* command;
    const char* service;  // nullptr: no operation
    const char* action;
  } cases[] = {
      {"G", "generarRemito", ""},
      {"g", "generarRemito", ""},
      {"Gg", "generarRemito", ""},
      {"A", "autorizarRemito", "A"},
      {"d", "autorizarRemito", "D"},
      {"R", "registrarRecepcion", ""},
      {"x", "anularRemito", ""},
      {"E", "emitirRemito", ""},
      {"T", "", ""},
      {"N", "consultarTiposCarne", ""},
      {"O", "consultarCodigosDomicilio", ""},
      {"U", "consultarUltimoRemitoEmitido", ""},
      {"C", "consultarRemito", ""},
      {"H", "consultarReceptoresValidos", ""},
      {"L1", "consultarRemitosEmisor", ""},
      {"l", "consultarRemitosEmisor", ""},  // part of all three listings: the first
      {"|", "consultarRemitosEmisor", ""},
      {"M", "modificarViaje", ""},
      {"I", "informarContingencia", ""},
      {"2", "consultarRemitosReceptor", ""},
      {"L2", "consultarRemitosReceptor", ""},
      {"3", "consultarRemitosAutorizador", ""},
      {"l3", "consultarRemitosAutorizador", ""},
      {"S", "consultarEstadosRemito", ""},
      {"s", "consultarEstadosRemito", ""},
      {"V", "consultarRemitoImporte", ""},
      {"v", "consultarRemitoImporte", ""},
      {"P", "consultarProvincias", ""},
      {"pP", nullptr, nullptr},
      {"Pp", "consultarProvincias", ""},
      {"W", "dummy", ""},
      {"w", "dummy", ""},
      {"SV", nullptr, nullptr},
      {"CV", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"GA", nullptr, nullptr},
      {"Z", nullptr, nullptr},
      {"L4", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const Operation* row = FindOperation(c.command);
    if (c.service == nullptr) {
      EXPECT_EQ(row, nullptr) << c.command;
      continue;
    }
    ASSERT_NE(row, nullptr) << c.command;
    EXPECT_STREQ(row->service, c.service) << c.command;
    EXPECT_STREQ(row->action, c.action) << c.command;
  }
}

// No letter is part of two rows' letters, the three listings' shared "L",
// "l" and "|" aside: a command text of one letter selects the one row that
// holds it, wherever that row stands in the table, so a row added at the
// end takes nothing from the rows before it.
TEST(OperationsTest, NoLetterIsPartOfTwoRows) {
  const std::string kShared = "Ll|";
  for (int c = 0x21; c < 0x7F; ++c) {
    if (kShared.find(static_cast<char>(c)) != std::string::npos) continue;
    int rows = 0;
    for (const Operation& row : AllOperations()) {
      if (std::string(row.letters).find(static_cast<char>(c)) != std::string::npos) ++rows;
    }
    EXPECT_LE(rows, 1) << static_cast<char>(c);
  }
  EXPECT_EQ(AllOperations().size(), 21u);
}

// Only the health check runs without a login.
TEST(OperationsTest, OnlyTheHealthCheckNeedsNoLogin) {
  for (const char* command : {"G", "A", "D",  "R", "X", "E",  "T",  "N", "O", "U",
                              "C", "H", "L1", "M", "I", "L2", "L3", "S", "V", "P"}) {
    ASSERT_NE(FindOperation(command), nullptr) << command;
    EXPECT_TRUE(FindOperation(command)->needs_login) << command;
  }
  EXPECT_FALSE(FindOperation("W")->needs_login);
}

// A missing position 8 is the default command: generation.
TEST(OperationsTest, MissingCommandGenerates) {
  Settings s;
  s.params.positions = SplitParameters("0,,c,S,,,");
  const Operation* row = FindOperation(Trim(Position(s, 8)));
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->service, "generarRemito");
}

// Every call that changes something has its recovery, and the recovery a
// call finds is its own row's: denial and authorization share a service.
TEST(OperationsTest, StateChangingCallsFindTheirRecovery) {
  struct Case {
    const char* service;
    const char* action;
    const Recovery* recovery;
  } cases[] = {
      {"generarRemito", "", &kRecoverGeneration},
      {"generarRemitoImporte", "", &kRecoverGeneration},
      {"generarRemitoRecNoCateg", "", &kRecoverGeneration},
      {"generarRemitoRecNoCategImporte", "", &kRecoverGeneration},
      {"emitirRemito", "", &kRecoverEmission},
      {"autorizarRemito", "A", &kRecoverAuthorization},
      {"autorizarRemito", "D", &kRecoverDenial},
      {"registrarRecepcion", "ACE", &kRecoverReception},
      {"anularRemito", "", &kRecoverCancellation},
      {"modificarViaje", "", &kRecoverTripChange},
      {"informarContingencia", "5", &kRecoverContingency},
      {"consultarRemito", "", nullptr},
      {"consultarTiposCarne", "", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecoveryOfCall(c.service, c.action), c.recovery) << c.service << " " << c.action;
  }
}

}  // namespace
}  // namespace vexorec
