// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

class ProvincesTest : public RecTest {
 protected:
  // The path QueryProvinces deletes before it fetches and fills again only when the answer has
  // entries, so both tests seed it with old text first.
  std::string File() const { return run.s.paths.output_folder + "vexorec_provincias.csv"; }
};

// Two entries in UTF-8, the first with a two-byte accented letter (C3 B3) to exercise the
// conversion of the written table.
const char kProvinces[] =
    "<arrayProvincias><codigoDescripcionString><codigo>0</codigo><descripcion>Ciudad "
    "Aut\xC3\xB3noma de Buenos Aires</descripcion></codigoDescripcionString>"
    "<codigoDescripcionString><codigo>1</codigo><descripcion>Buenos Aires</descripcion>"
    "</codigoDescripcionString></arrayProvincias>";

// The table replaces the old file, with its own exchange files and the box
// of a table, shown in silent mode too.
TEST_F(ProvincesTest, WritesTheTableInItsOwnFile) {
  // QueryProvinces calls Inform without looking at this flag, so the box is still expected below.
  run.s.params.silent = true;
  env.WriteFile(File(), "stale\r\n", 0644);
  AnswerWith(RecAnswer("consultarProvincias", kProvinces));
  EXPECT_TRUE(QueryProvinces(run).evaluated);
  EXPECT_EQ(LastSoapAction(), "http://ar.gob.afip.wsremcarne/RemCarneService/consultarProvincias");
  // The request element closes right after the authentication block: this query sends no
  // parameters.
  EXPECT_NE(LastPosted().find("</authRequest>\r\n      </rem:consultarProvinciasRequest>"),
            std::string::npos);
  // C3 B3 comes out as the single byte A2, its code in the DOS code page; the exact match also
  // proves that "stale" is gone.
  EXPECT_EQ(Read(File()), "0,Ciudad Aut\xA2noma de Buenos Aires\r\n1,Buenos Aires\r\n");
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"SE HA GENERADO ARCHIVO "
                                                     "VEXOREC_PROVINCIAS.CSV CON EL CONTENIDO "
                                                     "DE LA TABLA"});
  EXPECT_TRUE(env.FileExists(run.s.paths.input_folder + "respuesta_provincias_20111111112.xml"));
  EXPECT_FALSE(env.FileExists(run.s.files.result));
  EXPECT_FALSE(env.FileExists(run.s.files.error));
}

// No answer element, AFIP's errors, a table without entries: never the old
// file, and the error lines that say why.
TEST_F(ProvincesTest, UndeterminedRefusedOrEmpty) {
  run.s.params.silent = true;
  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::string> errors;
    // False only where the fetch ends as kFailed; an undetermined or empty answer still counts as
    // evaluated.
    bool evaluated;
  } cases[] = {
      {"undetermined",
       RecAnswer("consultarGruposCarne", "<arrayGruposCarne/>"),
       {"ERROR INDETERMINADO PROVINCIAS... REVISAR XML RESPUESTA"},
       true},
      {"errors",
       RecAnswer("consultarProvincias",
                 "<arrayErrores><codigoDescripcion><codigo>600</codigo><descripcion>Servicio "
                 "no disponible</descripcion></codigoDescripcion></arrayErrores>"),
       {"600 - Servicio no disponible"},
       false},
      {"empty", RecAnswer("consultarProvincias", "<arrayProvincias/>"), {}, true},
  };
  for (const Case& c : cases) {
    // Seeded anew in each pass, since the call before has deleted it.
    env.WriteFile(File(), "stale\r\n", 0644);
    // Without this, the "empty" case, which expects no lines, would still find the "600" line of
    // the case before.
    env.DeleteFile(run.s.files.error);
    AnswerWith(c.answer);
    EXPECT_EQ(QueryProvinces(run).evaluated, c.evaluated) << c.name;
    EXPECT_FALSE(env.FileExists(File())) << c.name;
    EXPECT_EQ(ErrorLines(), c.errors) << c.name;
  }
}

}  // namespace
}  // namespace vexorec
