// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <map>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// The seven tables: operation, exchange file part, output file.
struct Table {
  // Compared with the last part of the SOAPAction header, and also the key into the fixture's
  // answers.
  const char* operation;
  // Goes between "pedido_" or "respuesta_" and the CUIT in the exchange file names.
  const char* xml_name;
  const char* output;
};
// The order counts: it is the order in which the calls are expected, and FailedTableStopsTheDump
// uses the index to tell tables before the failure from those after it.
const Table kTables[] = {
    {"consultarGruposCarne", "gruposcarne", "vexorec_gruposcarne.csv"},
    {"consultarPuntosEmision", "puntosemision", "vexorec_puntosemision.csv"},
    {"consultarTiposComprobante", "tiposcomprobante", "vexorec_tiposcomprobante.csv"},
    {"consultarTiposContingencia", "tiposcontingencia", "vexorec_tiposcontingencia.csv"},
    {"consultarTiposEstado", "tiposestado", "vexorec_tiposestado.csv"},
    {"consultarTiposCategoriaEmisor", "categemisor", "vexorec_tiposcategoriaemisor.csv"},
    {"consultarTiposCategoriaReceptor", "categreceptor", "vexorec_tiposcategoriareceptor.csv"},
};

// Shown once the loop over the tables has run to its end, so its absence marks a dump that stopped
// early.
const char kFinalBox[] = "SE HAN GENERADO ARCHIVOS VEXOREC_*.CSV CON EL CONTENIDO DE LAS TABLAS";

// Answers each call from a map keyed by operation and records the calls in order. A test changes
// an entry of the map before the dump to make that one table go wrong.
class TablesTest : public RecTest {
 protected:
  TablesTest() {
    // Recorded answers where AFIP's are at hand, small ones for the rest.
    answers["consultarGruposCarne"] = RecordedAnswer(VEXOREC_AFIP_DIR, "consultarGruposCarne.xml");
    answers["consultarTiposEstado"] = RecordedAnswer(VEXOREC_AFIP_DIR, "consultarTiposEstado.xml");
    answers["consultarPuntosEmision"] =
        RecAnswer("consultarPuntosEmision",
                  "<arrayPuntosEmision><codigoDescripcion><codigo>12</codigo><descripcion>"
                  "Planta Norte, playa 2</descripcion></codigoDescripcion></arrayPuntosEmision>");
    // The accented letters are two-byte UTF-8 here and must come out as one byte each in the run's
    // code page.
    answers["consultarTiposComprobante"] = RecAnswer(
        "consultarTiposComprobante",
        "<arrayTiposComprobante><codigoDescripcion><codigo>995</codigo><descripcion>Remito "
        "Electr\xc3\xb3nico C\xc3\xa1rnico</descripcion></codigoDescripcion>"
        "</arrayTiposComprobante>");
    // An empty array is still an answer: the table is found but has no codes, which differs from
    // an answer without the array.
    answers["consultarTiposContingencia"] =
        RecAnswer("consultarTiposContingencia", "<arrayTiposContingencia/>");
    answers["consultarTiposCategoriaEmisor"] = RecAnswer(
        "consultarTiposCategoriaEmisor",
        "<arrayCategoriasEmisor><codigoDescripcion><codigo>1</codigo><descripcion>Matadero"
        "</descripcion></codigoDescripcion></arrayCategoriasEmisor>");
    // The literal is split after \xad because a hex escape takes in every hex digit that follows,
    // and the "a" of the word is one.
    answers["consultarTiposCategoriaReceptor"] = RecAnswer(
        "consultarTiposCategoriaReceptor",
        "<arrayCategoriasReceptor><codigoDescripcion><codigo>3</codigo><descripcion>Carnicer"
        "\xc3\xad"
        "a</descripcion></codigoDescripcion></arrayCategoriasReceptor>");
    // The map is read at the time of each request, so entries a test replaces after construction
    // take effect.
    env.http = [this](const HttpRequest& request) {
      std::string action;
      for (const auto& [name, value] : request.headers) {
        // Keeps what follows the last slash. With no slash rfind gives npos, and npos + 1 wraps to
        // 0, so the whole value is kept.
        if (name == "SOAPAction") action = value.substr(value.rfind('/') + 1);
      }
      actions.push_back(action);
      HttpResponse r;
      r.answered = true;
      r.status = 200;
      // An operation without an entry gets an empty body rather than an error from the map.
      r.body = answers[action];
      return r;
    };
  }
  std::string Out(const char* name) { return Read(run.s.paths.output_folder + name); }

  std::map<std::string, std::string> answers;
  std::vector<std::string> actions;
};

TEST_F(TablesTest, WritesTheSevenTablesInOrderWithTheirOwnExchangeFiles) {
  run.s.params.silent = true;
  Outcome result = DumpReferenceTables(run);
  // Evaluated with no values is the result of a completed dump; the tables themselves go to files.
  EXPECT_TRUE(result.evaluated);
  EXPECT_TRUE(result.values.empty());
  std::vector<std::string> expected_actions;
  for (const Table& t : kTables) {
    expected_actions.push_back(t.operation);
    const std::string in = run.s.paths.input_folder;
    // Each table must leave its own request file. If two shared a name, the later would overwrite
    // the earlier and the search for the operation would fail.
    const std::string request = Read(in + "pedido_" + t.xml_name + "_20111111112.xml");
    EXPECT_NE(request.find(std::string("<rem:") + t.operation +
                           "Request>\r\n         "
                           "<authRequest>"),
              std::string::npos)
        << t.operation;
    // The operation's element closes right after authRequest, as these calls carry no parameters:
    // the dump passes an empty body to Run.
    EXPECT_NE(request.find("</authRequest>\r\n      </rem:"), std::string::npos) << t.operation;
    // The stored response ends with the byte 0x1A, which is not part of the answer the handler
    // gave.
    EXPECT_EQ(Read(in + "respuesta_" + t.xml_name + "_20111111112.xml").back(), '\x1a');
  }
  // Comparing the whole vectors checks the order and also that no operation was called twice or
  // left out.
  EXPECT_EQ(actions, expected_actions);
  // Recorded answers arrive in the run's code page (CP437: a-acute 0xA0,
  // i-acute 0xA1); trailing blanks of a description are gone.
  EXPECT_EQ(Out("vexorec_gruposcarne.csv"),
            "1,Bovina - media res c/hueso\r\n10,Bovina - huesos\r\n"
            "11,Bovina - opoter\xa0picos\r\n12,Bovina - otros\r\n13,Porcina\r\n"
            "2,Bovina - cuarto delantero c/hueso\r\n3,Bovina - cuarto trasero c/hueso\r\n"
            "4,Bovina - media res s/hueso\r\n5,Bovina - cuarto delantero s/hueso\r\n"
            "6,Bovina - cuarto trasero s/hueso\r\n7,Bovina - menudencias\r\n"
            "8,Bovina - v\xa1sceras\r\n9,Bovina - grasas\r\n99,Otros\r\n");
  EXPECT_EQ(Out("vexorec_tiposestado.csv"),
            "ACE,Aceptado\r\nACP,Aceptado Parcialmente\r\nANU,Anulado\r\nBOR,Borrador\r\n"
            "CAN,Cancelado\r\nDEN,Denegado\r\nEMI,Emitido\r\nNAC,No Aceptado\r\n"
            "PAD,Pendiente de Autorizar por Depositario\r\n"
            "PAT,Pendiente de Autorizar por Titular\r\nPEM,Pendiente de Emitir\r\n");
  // The comma inside the description is written without quotes, so a reader has to split a row at
  // its first comma.
  EXPECT_EQ(Out("vexorec_puntosemision.csv"), "12,Planta Norte, playa 2\r\n");
  // The o-acute sent as C3 B3 is now A2, and the a-acute sent as C3 A1 is now A0.
  EXPECT_EQ(Out("vexorec_tiposcomprobante.csv"), "995,Remito Electr\xa2nico C\xa0rnico\r\n");
  // With no codes to write, no file is made, and the checks below show that this is not reported
  // as an error.
  EXPECT_FALSE(env.FileExists(run.s.paths.output_folder + "vexorec_tiposcontingencia.csv"));
  EXPECT_EQ(Out("vexorec_tiposcategoriaemisor.csv"), "1,Matadero\r\n");
  EXPECT_EQ(Out("vexorec_tiposcategoriareceptor.csv"),
            "3,Carnicer\xa1"
            "a\r\n");
  // The final box is shown in silent mode too.
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{kFinalBox});
  EXPECT_FALSE(env.FileExists(run.s.files.error));
}

TEST_F(TablesTest, UndeterminedTableIsReportedAndTheOthersGoOn) {
  // Every output file exists beforehand, so a missing one afterwards proves that the dump deleted
  // it.
  for (const Table& t : kTables)
    env.WriteFile(run.s.paths.output_folder + t.output, "stale\r\n", 0644);
  // Sent with status 200 like the others, so it is the missing array and not the status that makes
  // the table undetermined.
  answers["consultarPuntosEmision"] = "<html>Service Unavailable</html>";
  // A proper answer for the operation, but without its array, ends in the same way as the HTML
  // page.
  answers["consultarTiposEstado"] = RecAnswer("consultarTiposEstado", "");
  // An undetermined table is reported inside the loop and does not change the outcome.
  EXPECT_TRUE(DumpReferenceTables(run).evaluated);
  EXPECT_EQ(actions.size(), 7u);
  EXPECT_EQ(ErrorLines(), (std::vector<std::string>{
                              "ERROR INDETERMINADO PUNTOS EMISION... REVISAR XML RESPUESTA",
                              "ERROR INDETERMINADO TIPOS ESTADO... REVISAR XML RESPUESTA"}));
  // Silent mode is not set here, so each error line also has its box, and the final box comes
  // after them.
  EXPECT_EQ(env.BoxTexts(),
            (std::vector<std::string>{"ERROR INDETERMINADO PUNTOS EMISION... REVISAR XML RESPUESTA",
                                      "ERROR INDETERMINADO TIPOS ESTADO... REVISAR XML RESPUESTA",
                                      kFinalBox}));
  // Old content is gone everywhere; the undetermined tables leave no file.
  EXPECT_FALSE(env.FileExists(run.s.paths.output_folder + "vexorec_puntosemision.csv"));
  EXPECT_FALSE(env.FileExists(run.s.paths.output_folder + "vexorec_tiposestado.csv"));
  // This table comes after both failing ones, so its fresh content shows that the loop went on.
  EXPECT_EQ(Out("vexorec_tiposcategoriaemisor.csv"), "1,Matadero\r\n");
}

TEST_F(TablesTest, FailedTableStopsTheDump) {
  for (const Table& t : kTables)
    env.WriteFile(run.s.paths.output_folder + t.output, "stale\r\n", 0644);
  run.s.params.silent = true;
  // An answer with arrayErrores makes the exchange itself fail, so DumpReferenceTables returns at
  // once with an empty outcome, unlike for an undetermined table.
  answers["consultarTiposComprobante"] =
      RecAnswer("consultarTiposComprobante",
                "<arrayErrores><codigoDescripcion><codigo>600</codigo><descripcion>No autorizado"
                "</descripcion></codigoDescripcion></arrayErrores>");
  EXPECT_FALSE(DumpReferenceTables(run).evaluated);
  // Two good calls and the failing third; the other four are not made.
  EXPECT_EQ(actions.size(), 3u);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"600 - No autorizado"});
  // Silent mode holds back the error's box, and the early return comes before the final one.
  EXPECT_TRUE(env.boxes.empty());
  // The old files were deleted at the start, so the first two exist because the dump wrote them
  // again before it stopped.
  EXPECT_TRUE(env.FileExists(run.s.paths.output_folder + kTables[0].output));
  EXPECT_TRUE(env.FileExists(run.s.paths.output_folder + kTables[1].output));
  // Index 2 is the failing table and 3 to 6 were never requested. All five are gone because the
  // deletion covers every table before the first call.
  for (size_t i = 2; i < 7; ++i) {
    EXPECT_FALSE(env.FileExists(run.s.paths.output_folder + kTables[i].output))
        << kTables[i].output;
  }
}

}  // namespace
}  // namespace vexorec
