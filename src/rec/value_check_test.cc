// SPDX-License-Identifier: Apache-2.0
#include "rec/value_check.h"

#include <gtest/gtest.h>

#include "rec/test_rec.h"

namespace vexorec {
namespace {

// The types in value_check.cc are local to it, so the test builds its own. The `admits` text is
// left empty because Admits does not read it.
constexpr SchemaType kPoint{SchemaType::Kind::kWhole, "", 1, 99999};
constexpr SchemaType kQuantity{SchemaType::Kind::kDecimal, "", 0, 999999, 2};
// With no bound on size or decimals, cases of this type exercise the syntax of a decimal alone.
constexpr SchemaType kAnyDecimal{SchemaType::Kind::kDecimal, "", 0, UINT64_MAX, -1};
constexpr SchemaType kDate{SchemaType::Kind::kDate, ""};
constexpr SchemaType kMovement{SchemaType::Kind::kOneOf, "", 0, 0, -1, "ENV/REP/RED/PLA"};

// Calls Admits directly, without records or messages. The cases sit on both sides of each limit:
// 99999 and 100000, 999999.99 and 1000000, 29 February in 2024 and in 2023.
TEST(SchemaTypeTest, AdmitsWhatTheSchemaAdmits) {
  struct Case {
    const SchemaType* type;
    const char* value;
    bool admitted;
  } cases[] = {
      {&kPoint, "1", true},
      {&kPoint, "99999", true},
      {&kPoint, "00005", true},
      {&kPoint, " 5\t", true},  // blanks collapse
      {&kPoint, "0", false},
      {&kPoint, "100000", false},
      {&kPoint, "2O00", false},
      {&kPoint, "-1", false},
      {&kPoint, "", false},
      {&kPoint, "99999999999999999999999", false},
      {&kQuantity, "1500.50", true},
      {&kQuantity, "1500.500", true},  // trailing zeros
      {&kQuantity, "999999.99", true},
      {&kQuantity, ".5", true},
      {&kQuantity, "5.", true},
      {&kQuantity, "1000000", false},
      {&kQuantity, "1.505", false},
      {&kQuantity, "1,5", false},
      {&kQuantity, "diez", false},
      {&kQuantity, ".", false},
      {&kAnyDecimal, "120", true},
      {&kAnyDecimal, "12.5.1", false},
      {&kDate, "20260302", true},
      {&kDate, "20240229", true},
      {&kDate, "20230229", false},
      {&kDate, "04/01/2027", false},
      {&kDate, "20261301", false},
      {&kDate, "2026030", false},
      {&kDate, " 20260302", false},
      {&kDate, "00000101", false},
      {&kMovement, "ENV", true},
      {&kMovement, "PLA", true},
      {&kMovement, "env", false},
      {&kMovement, "ENV ", false},
      {&kMovement, "EN", false},
      {&kMovement, "", false},
  };
  for (const Case& c : cases) {
    // The value is printed in quotes on failure so that blanks and empty text can be seen, and the
    // remaining cases still run.
    EXPECT_EQ(Admits(*c.type, c.value), c.admitted) << "\"" << c.value << "\"";
  }
}

class ValueCheckTest : public RecTest {
 protected:
  // Seventeen fields that pass kGenerationHeaderRules, with the optional 4 and 11 left empty.
  // Field n is at index n - 1, so a test that changes one field has a single possible cause of
  // refusal.
  InputRecord Header() {
    return {"1",           "5", "30712345671", "",    "MI",      "1", "30500000003", "0", "1",
            "20111111112", "",  "20260302",    "120", "AB123CD", "1", "ENV",         "0"};
  }
};

// Each field of the input is refused with the file, line, field and what
// it admits; a valid record passes.
TEST_F(ValueCheckTest, InputFieldsNameFileLineFieldAndWhatTheyAdmit) {
  // Each case changes at most one field. With both numbers 0 the input stays valid, which shows
  // that the base data causes no refusal itself.
  struct Case {
    int field;  // header field changed, or 0 for an item's
    int item_field;
    const char* value;
    const char* line;  // "" when admitted
  } cases[] = {
      {0, 0, "", ""},
      {12, 0, "04/01/2027",
       "VEXOCABE.CSV LINEA 1 CAMPO 12 INVALIDO. FECHA DE INICIO DEL VIAJE: UNA FECHA AAAAMMDD"},
      {16, 0, "OK", "VEXOCABE.CSV LINEA 1 CAMPO 16 INVALIDO. TIPO DE MOVIMIENTO: ENV/REP/RED/PLA"},
      {5, 0, "XX", "VEXOCABE.CSV LINEA 1 CAMPO 5 INVALIDO. TIPO DE RECEPTOR: MI/EM"},
      {5, 0, "", ""},  // optional: left out of the request
      {3, 0, "",
       "VEXOCABE.CSV LINEA 1 CAMPO 3 INVALIDO. CUIT DEL TITULAR DE LA MERCADERIA: UN "
       "CUIT DE 11 DIGITOS"},
      {7, 0, "3050000000",
       "VEXOCABE.CSV LINEA 1 CAMPO 7 INVALIDO. CUIT DEL RECEPTOR: UN CUIT DE "
       "11 DIGITOS"},
      {13, 0, "diez",
       "VEXOCABE.CSV LINEA 1 CAMPO 13 INVALIDO. DISTANCIA EN KM: UN NUMERO (PUNTO "
       "DECIMAL)"},
      {15, 0, "0",
       "VEXOCABE.CSV LINEA 1 CAMPO 15 INVALIDO. ID REQ: UN NUMERO DE 1 A "
       "999999999999999"},
      {17, 0, "150,5",
       "VEXOCABE.CSV LINEA 1 CAMPO 17 INVALIDO. IMPORTE: UN NUMERO (PUNTO "
       "DECIMAL)"},
      {0, 3, "2O00",
       "VEXOITEM.CSV LINEA 2 CAMPO 3 INVALIDO. KILOS: UN NUMERO DE 0 A 999999.99 "
       "(PUNTO DECIMAL)"},
      {0, 2, "0", "VEXOITEM.CSV LINEA 2 CAMPO 2 INVALIDO. TROPA: UN NUMERO DE 1 A 9999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + "/" + std::to_string(c.item_field) + " " + c.value);
    // The run and its environment are shared by all cases, so the error file and the boxes of the
    // previous case are removed first; otherwise the exact comparisons below would count them.
    env.DeleteFile(run.s.files.error);
    env.boxes.clear();
    run.s.input.headers = {Header()};
    // The first item stays valid, with its optional TROPA empty, and the second is the one
    // changed. The expected LINEA 2 therefore also checks that records are counted from 1.
    run.s.input.items = {{"1.1", "", "1500.50", "10"}, {"2.1", "7", "320", "2"}};
    // Fields are counted from 1 and the vector from 0: field 12 is index 11.
    if (c.field > 0) run.s.input.headers[0][c.field - 1] = c.value;
    if (c.item_field > 0) run.s.input.items[1][c.item_field - 1] = c.value;
    // An empty expected line stands for an admitted case.
    const bool admitted = *c.line == '\0';
    EXPECT_EQ(CheckWaybillInput(run, kGenerationHeaderRules, true), admitted);
    if (admitted) {
      EXPECT_TRUE(ErrorLines().empty());
      EXPECT_TRUE(env.boxes.empty());
      continue;
    }
    // Comparing the entire list also proves that no second line was written.
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{c.line});
    // ASSERT rather than EXPECT, because the checks below index the first box and must not run
    // without one.
    ASSERT_EQ(env.boxes.size(), 1u);
    // The quoted value has to be followed by a line break, as the box puts the rule on the next
    // line.
    EXPECT_NE(env.boxes[0].text.find(std::string("\"") + c.value + "\"\r\n"), std::string::npos);
    EXPECT_NE(env.boxes[0].text.find("NO SE ENVIA NADA A LA AFIP"), std::string::npos);
  }
}

// A receiver outside AFIP's registry has no CUIT (0 or empty) and no
// destination code; its document, name and free address are checked
// against the lengths and ranges the schema gives them.
TEST_F(ValueCheckTest, AReceiverOutsideTheRegistryIsCheckedByItsOwnFields) {
  // One character over the limit of 160.
  const std::string long_name(161, 'N');
  struct Case {
    int field;
    std::string value;
    const char* line;  // "" when admitted
  } cases[] = {
      {0, "", ""},
      {18, "",
       "VEXOCABE.CSV LINEA 1 CAMPO 18 INVALIDO. DOCUMENTO DEL RECEPTOR: UN NUMERO DE 1 A "
       "99999999998"},
      {18, "28.123.456",
       "VEXOCABE.CSV LINEA 1 CAMPO 18 INVALIDO. DOCUMENTO DEL RECEPTOR: UN NUMERO DE 1 A "
       "99999999998"},
      {19, long_name,
       "VEXOCABE.CSV LINEA 1 CAMPO 19 INVALIDO. NOMBRE DEL RECEPTOR: UN TEXTO DE HASTA 160 "
       "CARACTERES"},
      {22, "B1234ABCDEF",
       "VEXOCABE.CSV LINEA 1 CAMPO 22 INVALIDO. CODIGO POSTAL DEL DESTINO: UN TEXTO DE HASTA 10 "
       "CARACTERES"},
      {24, "99",
       "VEXOCABE.CSV LINEA 1 CAMPO 24 INVALIDO. PROVINCIA DEL DESTINO: UN CODIGO DE PROVINCIA DE "
       "0 A 98"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + c.value);
    env.DeleteFile(run.s.files.error);
    InputRecord header = Header();
    // Field 7, the receiver's CUIT. The table used here has no row for it, so "0" is not checked;
    // kGenerationHeaderRules would refuse it as below the 11-digit range.
    header[6] = "0";
    // Header() ends at field 17, so these seven become fields 18 to 24, in the order of the
    // table's rows.
    for (const char* extra :
         {"28123456", "Juan Perez", "San Martin", "1200", "B1870", "Avellaneda", "1"}) {
      header.push_back(extra);
    }
    // Has to follow the appends, since fields 18 to 24 do not exist before them.
    if (c.field > 0) header[c.field - 1] = c.value;
    run.s.input.headers = {header};
    run.s.input.items = {{"1.1", "", "1500.50", "10"}};
    const bool admitted = *c.line == '\0';
    EXPECT_EQ(CheckWaybillInput(run, kUnregisteredGenerationHeaderRules, true), admitted);
    // Either no line at all or exactly the expected one.
    EXPECT_EQ(ErrorLines(),
              admitted ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

TEST_F(ValueCheckTest, AnSqlSourceIsNamedByItsTable) {
  // Anything other than "CSV" makes InputNamesOf answer with the table names.
  run.s.params.source_type = "MYSQL";
  run.s.input.headers = {Header()};
  // Field 12 with dashes has ten characters, and a date must have eight digits.
  run.s.input.headers[0][11] = "2026-03-02";
  // Fields 10 and 11 come first in this table and pass, so the date is the first refusal. Items
  // are not requested and none are set up.
  EXPECT_FALSE(CheckWaybillInput(run, kEmissionHeaderRules, false));
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"TABLA vexocabe REGISTRO 1 CAMPO 12 INVALIDO. "
                                                   "FECHA DE INICIO DEL VIAJE: UNA FECHA "
                                                   "AAAAMMDD"});
}

}  // namespace
}  // namespace vexorec
