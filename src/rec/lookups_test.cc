// SPDX-License-Identifier: Apache-2.0
#include "rec/lookups.h"

#include <gtest/gtest.h>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

using Lookup = Outcome (*)(RunContext&, const std::string&);

// Each test queues the service's answer with AnswerWith, runs one query, then checks what it left
// behind: the posted request, the exchange files, the output file, the boxes and the error file.
// Output files seeded with "stale" show whether RunLookup's early delete took place.
class LookupsTest : public RecTest {
 protected:
  std::string Out(const std::string& name) { return Read(run.s.paths.output_folder + name); }
  bool OutExists(const std::string& name) {
    return env.FileExists(run.s.paths.output_folder + name);
  }
  // Looks only at the newest request, so a query must have been sent before: back() on an empty
  // container is undefined. Without the header the result is empty and the comparison in the test
  // fails.
  std::string SoapAction() const {
    for (const auto& [name, value] : env.http_requests.back().headers) {
      if (name == "SOAPAction") return value;
    }
    return "";
  }
};

// The key " 10 " has blanks on purpose. They stay in the request, while KeyForFileName trims them
// for the file name and the box text.
TEST_F(LookupsTest, MeatTypesOfARecordedGroupAndTheBoxInSilentMode) {
  run.s.params.silent = true;
  env.WriteFile(run.s.paths.output_folder + "vexorec_tiposcarne_10.csv", "stale\r\n", 0644);
  AnswerWith(RecordedAnswer(VEXOREC_AFIP_DIR, "consultarTiposCarne-grupo10.xml"));
  Outcome result = QueryMeatTypes(run, " 10 ");
  EXPECT_TRUE(result.evaluated);
  EXPECT_TRUE(result.values.empty());
  EXPECT_EQ(SoapAction(), "http://ar.gob.afip.wsremcarne/RemCarneService/consultarTiposCarne");
  // The searched text runs from the end of authRequest to the closing request tag, so it fixes the
  // place and the nine-blank indentation of the element and shows that nothing else is in the
  // body.
  EXPECT_NE(LastPosted().find("</authRequest>\r\n         <codGrupoCarne> 10 </codGrupoCarne>\r\n"
                              "      </rem:consultarTiposCarneRequest>"),
            std::string::npos);
  // The exchange files carry the issuer's CUIT, not the key, so lookups of one kind for the same
  // issuer share these names whatever they ask for.
  EXPECT_TRUE(env.FileExists(run.s.paths.input_folder + "pedido_tiposcarne_20111111112.xml"));
  EXPECT_TRUE(env.FileExists(run.s.paths.input_folder + "respuesta_tiposcarne_20111111112.xml"));
  // "Pezuñas" arrives in the run's code page (CP437: n-tilde 0xA4).
  EXPECT_EQ(Out("vexorec_tiposcarne_10.csv"),
            "10.1,Astas\r\n10.2,Huesos de cabeza\r\n10.3,Huesos de manos\r\n"
            "10.4,Huesos de maxilar\r\n10.5,Huesos de patas\r\n10.6,Machos de astas\r\n"
            "10.8,Otros huesos\r\n10.7,Pezu\xa4"
            "as\r\n");
  // RunLookup calls Inform for meat types without looking at the silent setting, so the box must
  // appear here although silent is true.
  EXPECT_EQ(env.BoxTexts(),
            std::vector<std::string>{
                "SE HA GENERADO ARCHIVO VEXOREC_TIPOSCARNE_10.CSV CON EL CONTENIDO DE LA TABLA"});
}

// An empty list is not an undetermined answer: ARRAYDOMICILIOS is still found by name, so the
// outcome is evaluated. With no codes to dump, nothing recreates the file deleted at the start.
TEST_F(LookupsTest, RecordedEmptyDomicileListLeavesNoFileAndNoMessage) {
  // Boxes are allowed here, so finding none proves that this lookup has no message of its own,
  // unlike the meat types.
  run.s.params.silent = false;
  env.WriteFile(run.s.paths.output_folder + "vexorec_domicilios_30222222223.csv", "stale\r\n",
                0644);
  AnswerWith(RecordedAnswer(VEXOREC_AFIP_DIR, "consultarCodigosDomicilio-empty.xml"));
  EXPECT_TRUE(QueryDomiciles(run, "30222222223").evaluated);
  EXPECT_EQ(SoapAction(),
            "http://ar.gob.afip.wsremcarne/RemCarneService/consultarCodigosDomicilio");
  EXPECT_NE(LastPosted().find("<rem:consultarCodigosDomicilioRequest>"), std::string::npos);
  EXPECT_NE(
      LastPosted().find("         <cuitTitularDomicilio>30222222223</cuitTitularDomicilio>\r\n"),
      std::string::npos);
  EXPECT_TRUE(env.FileExists(run.s.paths.input_folder + "pedido_domicilios_20111111112.xml"));
  EXPECT_FALSE(OutExists("vexorec_domicilios_30222222223.csv"));
  EXPECT_TRUE(env.boxes.empty());
  EXPECT_FALSE(env.FileExists(run.s.files.error));
}

TEST_F(LookupsTest, DomicileCodesAreDumpedUnchanged) {
  AnswerWith(RecAnswer("consultarCodigosDomicilio",
                       "<arrayDomicilios><codigoDescripcion><codigo>1</codigo><descripcion>"
                       "Ruta 5 km 200, Pehuaj\xc3\xb3</descripcion></codigoDescripcion>"
                       "<codigoDescripcion><codigo>2</codigo><descripcion>Calle 9</descripcion>"
                       "</codigoDescripcion></arrayDomicilios>"));
  QueryDomiciles(run, "30222222223");
  // The comma inside the description is written without quotes, so a reader of the file must split
  // at the first comma only. The two UTF-8 bytes C3 B3 become the single byte A2 of the run's code
  // page.
  EXPECT_EQ(Out("vexorec_domicilios_30222222223.csv"),
            "1,Ruta 5 km 200, Pehuaj\xa2\r\n2,Calle 9\r\n");
  EXPECT_TRUE(env.boxes.empty());
}

TEST_F(LookupsTest, ReceiversWriteOneLineWithTheFirstResult) {
  // Two results are sent because FindByName yields one index, that of the first match. The line
  // must therefore hold S and not N.
  AnswerWith(
      RecAnswer("consultarReceptoresValidos", "<resultado>S</resultado><resultado>N</resultado>"));
  EXPECT_TRUE(QueryReceivers(run, " 30222222223").evaluated);
  EXPECT_EQ(SoapAction(),
            "http://ar.gob.afip.wsremcarne/RemCarneService/consultarReceptoresValidos");
  EXPECT_NE(LastPosted().find("</authRequest>\r\n"
                              "         <arrayReceptores>\r\n"
                              "            <receptores>\r\n"
                              "               <cuitReceptor> 30222222223</cuitReceptor>\r\n"
                              "            </receptores>\r\n"
                              "         </arrayReceptores>\r\n"
                              "      </rem:consultarReceptoresValidosRequest>"),
            std::string::npos);
  EXPECT_TRUE(
      env.FileExists(run.s.paths.input_folder + "respuesta_consultar_receptores_20111111112.xml"));
  // The leading blank of the key is gone both from the file name and from the first column, which
  // RunLookup trims separately.
  EXPECT_EQ(Out("vexorec_receptores_30222222223.csv"), "30222222223,RESULTADO,S\r\n");
  EXPECT_TRUE(env.boxes.empty());
}

TEST_F(LookupsTest, UndeterminedAnswerGoesToTheErrorFile) {
  struct Case {
    Lookup lookup;
    const char* file;
    const char* message;
  } cases[] = {
      {QueryMeatTypes, "vexorec_tiposcarne_7.csv",
       "ERROR INDETERMINADO TIPOS CARNE... REVISAR XML RESPUESTA"},
      {QueryDomiciles, "vexorec_domicilios_7.csv",
       "ERROR INDETERMINADO CODIGOS DOMICILIO... REVISAR XML RESPUESTA"},
      {QueryReceivers, "vexorec_receptores_7.csv",
       "ERROR INDETERMINADO CONSULTAR RECEPTORES... REVISAR XML RESPUESTA"},
  };
  // This text has no pair with any of the three names looked up, yet the exchange itself counts as
  // completed. That is why evaluated is expected to be true below.
  AnswerWith("<html>Bad Gateway</html>");
  for (bool silent : {false, true}) {
    for (const Case& c : cases) {
      // The six passes share one environment, so boxes and error file are emptied first; each pass
      // is then compared with its own message alone.
      env.boxes.clear();
      env.DeleteFile(run.s.files.error);
      env.WriteFile(run.s.paths.output_folder + c.file, "stale\r\n", 0644);
      run.s.params.silent = silent;
      EXPECT_TRUE(c.lookup(run, "7").evaluated);
      EXPECT_EQ(ErrorLines(), std::vector<std::string>{c.message});
      // Silent mode suppresses the box only. The error file gets the message in both modes.
      EXPECT_EQ(env.BoxTexts(),
                silent ? std::vector<std::string>{} : std::vector<std::string>{c.message});
      EXPECT_FALSE(OutExists(c.file)) << c.file;
    }
  }
}

// Format errors make the exchange return false, so RunLookup leaves before it looks for an answer.
// Since the delete comes before the exchange, the old list cannot be mistaken for the answer to
// this request.
TEST_F(LookupsTest, FailedExchangeLeavesTheFileDeleted) {
  run.s.params.silent = true;
  env.WriteFile(run.s.paths.output_folder + "vexorec_tiposcarne_1.csv", "stale\r\n", 0644);
  AnswerWith(RecAnswer("consultarTiposCarne",
                       "<arrayErroresFormato><codigoDescripcionString><codigo>F1</codigo>"
                       "<descripcion>codGrupoCarne invalido</descripcion>"
                       "</codigoDescripcionString></arrayErroresFormato>"));
  EXPECT_FALSE(QueryMeatTypes(run, "1").evaluated);
  EXPECT_FALSE(OutExists("vexorec_tiposcarne_1.csv"));
  EXPECT_TRUE(env.boxes.empty());
}

// The key with a NUL is built with an explicit length of 4, as a plain literal would end at the
// NUL. In "1\r\n2\t\x7f" the four control characters become one underscore each, giving "1__2__".
// The byte A4 must survive: compared as a signed char it would be negative and count as a control
// character.
TEST(KeyForFileNameTest, KeysStayInsideOneFileName) {
  struct Case {
    std::string key;
    std::string safe;
  } cases[] = {
      {"  01 ", "01"},
      {"30222222223", "30222222223"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"..", ".."},
      {"a\\b", "a_b"},
      {std::string("1\0/x", 4), "1__x"},
      {"1\r\n2\t\x7f", "1__2__"},
      {"Pezu\xa4", "Pezu\xa4"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyForFileName(c.key), c.safe) << c.key;
}

// The three slashes become underscores and the dots stay, so "/../../x" ends up in the middle of a
// single name. The line inside the file still shows the key as it was given, because only the file
// name goes through KeyForFileName.
TEST_F(LookupsTest, HostileKeyCannotNameAFileOutsideTheOutputFolder) {
  AnswerWith(RecAnswer("consultarReceptoresValidos", "<resultado>N</resultado>"));
  // With this folder present, the key taken as it is would name
  // <temp>/x.csv, outside the output folder.
  env.MakeDirs(run.s.paths.output_folder + "vexorec_receptores_");
  QueryReceivers(run, "/../../x");
  EXPECT_FALSE(env.FileExists(dir.path() + "/x.csv"));
  EXPECT_EQ(Out("vexorec_receptores__.._.._x.csv"), "/../../x,RESULTADO,N\r\n");
}

}  // namespace
}  // namespace vexorec
