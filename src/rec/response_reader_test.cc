// SPDX-License-Identifier: Apache-2.0
#include "rec/response_reader.h"

#include <gtest/gtest.h>

#include "rec/test_rec.h"

namespace vexorec {
namespace {

// Read() here walks an answer with the selector that keeps its pairs. It hides the Read() of
// RecTest, which returns a file's content.
class ResponseReaderTest : public RecTest {
 protected:
  ResponsePairs Read(const std::string& body) { return ReadRecAnswer(run, body, "TODOS"); }
};

TEST_F(ResponseReaderTest, KeepsOnlyTheServiceElementsOfARecordedAnswer) {
  ResponsePairs pairs = Read(RecordedAnswer(VEXOREC_AFIP_DIR, "anularRemito-error-170.xml"));
  // The container elements give pairs with an empty value, in document order before their
  // contents, while the envelope around them gives none. The description is expected in UTF-8.
  ResponsePairs expected = {{"ANULARREMITORETURN", ""},
                            {"CODREMITO", "30"},
                            {"RESULTADO", "R"},
                            {"ARRAYERRORES", ""},
                            {"CODIGODESCRIPCION", ""},
                            {"CODIGO", "170"},
                            {"DESCRIPCION", "Operaci\xc3\xb3n no permitida"}};
  EXPECT_EQ(pairs, expected);
}

// The date rule goes by the value, not by the element's name. 2019-03-01 becomes 01/03/2019, while
// the timestamp in descripcion keeps the order of its date, gets a blank for the T and loses its
// offset without any change of the hour.
TEST_F(ResponseReaderTest, PrefixedElementsGiveNoPairAndValuesFollowTheDateRule) {
  ResponsePairs pairs = Read(
      "<a:resultado xmlns:a=\"x\">B</a:resultado><r><resultado>A</resultado>"
      "<fechaEmision>2019-03-01</fechaEmision><descripcion>2019-03-01T10:20:30.123-03:00"
      "</descripcion><otro>1</otro></r>");
  ResponsePairs expected = {{"RESULTADO", "A"},
                            {"FECHAEMISION", "01/03/2019"},
                            {"DESCRIPCION", "2019-03-01 10:20:30.123"}};
  EXPECT_EQ(pairs, expected);
}

TEST_F(ResponseReaderTest, SelectorIsTodosInAnyCase) {
  const std::string body = "<resultado>A</resultado>";
  EXPECT_EQ(ReadRecAnswer(run, body, "todos").size(), 1u);
  // The text does hold a REC element; it is the selector alone that empties the list.
  EXPECT_TRUE(ReadRecAnswer(run, body, "ALGUNOS").empty());
}

TEST_F(ResponseReaderTest, TextsWithoutElementsGiveNoPairs) {
  // The HTML page does have elements, but HTML and BODY are not REC names, so the filter removes
  // them.
  for (const char* body : {"ERROR", "", "<html><body>502 Bad Gateway</body></html>"}) {
    EXPECT_TRUE(Read(body).empty()) << body;
  }
}

// An answer cut off anywhere, or no XML at all, is told apart from a whole
// one; what was read before the cut is still listed.
TEST_F(ResponseReaderTest, TellsWhetherTheAnswerWasWholeXml) {
  const struct {
    const char* body;
    bool well_formed;
    // Counted after the filter, so the root "r" is not included. A value whose closing tag is
    // missing or broken still counts: RESULTADO and an unclosed CODIGO make 2.
    size_t pairs;
  } cases[] = {
      {"<r><resultado>A</resultado></r>", true, 1},
      {"<?xml version=\"1.0\"?><r/>", true, 0},
      {"<r><resultado>A</resultado><codigo>1", false, 2},
      {"<r><resultado>R</resultado>", false, 1},
      {"<r><resultado>R</resu", false, 1},
      {"Service Unavailable", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    // Each text is read in both modes because they walk it by separate calls, and both have to
    // agree on the pairs and on the flag.
    for (bool debug : {false, true}) {
      run.s.debug = debug;
      // Starts as the opposite of what is expected, so a flag that is never set makes the test
      // fail.
      bool well_formed = !c.well_formed;
      EXPECT_EQ(ReadRecAnswer(run, c.body, "TODOS", &well_formed).size(), c.pairs) << c.body;
      EXPECT_EQ(well_formed, c.well_formed) << c.body;
    }
  }
}

TEST_F(ResponseReaderTest, DebugDumpListsEveryNamedNodeAndIsRemovedOtherwise) {
  const std::string body = RecAnswer("anularRemito", "<resultado>A</resultado>");
  run.s.debug = true;
  Read(body);
  // The qualified name is needed to read a file, since the fixture's own Read() would take
  // "valores.txt" as an answer to walk.
  std::string dump = RecTest::Read("valores.txt");
  // The XML and S:ENVELOPE entries are not REC names. Finding them shows that the dump is taken
  // before the filter; an empty value leaves nothing after the arrow.
  EXPECT_NE(dump.find("XML                                       ----->   \r\n"),
            std::string::npos);
  EXPECT_NE(dump.find("S:ENVELOPE"), std::string::npos);
  EXPECT_NE(dump.find("RESULTADO                                 ----->   A\r\n"),
            std::string::npos);
  // The second read has debug off and must remove the file left by the first, so that no dump
  // outlives the answer it belongs to.
  run.s.debug = false;
  Read(body);
  EXPECT_FALSE(env.FileExists("valores.txt"));
}

struct ErrorCase {
  const char* name;
  std::string body;
  // Kept apart from `lines` because an empty error list is reported as found and yet gives no
  // line.
  bool found;
  // The expected error lines in order; the expected boxes are derived from them.
  std::vector<std::string> lines;
};

class ErrorCheckTest : public RecTest, public ::testing::WithParamInterface<ErrorCase> {};

// The table states the lines only, and the box texts follow from them, so a new case needs no
// separate box text. The run is not silent, or there would be no boxes to compare.
TEST_P(ErrorCheckTest, ReportsEachErrorWithBoxAndLine) {
  const ErrorCase& c = GetParam();
  ResponsePairs pairs = ReadRecAnswer(run, c.body, "TODOS");
  EXPECT_EQ(ReportRecErrors(run, pairs), c.found);
  EXPECT_EQ(ErrorLines(), c.lines);
  std::vector<std::string> boxes;
  for (const std::string& line : c.lines) {
    // The first " - " separates code and description. Codes such as "cvc-length-valid" have
    // hyphens without blanks and are not split.
    size_t dash = line.find(" - ");
    // Skips the 3 characters of " - ". "S:Client - " has 11 characters and its separator is at 8,
    // so substr(11) starts right at the end and gives an empty description.
    boxes.push_back("ERROR : " + line.substr(0, dash) + "\r\n" + line.substr(dash + 3));
  }
  EXPECT_EQ(env.BoxTexts(), boxes);
  for (const ShownBox& box : env.boxes) EXPECT_EQ(box.caption, "VEXOREC TEST");
}

// `list` is the element name as the service writes it; the walk turns it to upper case.
std::string Codes(const std::string& list, const std::string& codes) {
  return "<" + list + ">" + codes + "</" + list + ">";
}
// One entry with its codigo directly before its descripcion, the only order in which CodeAt
// accepts them.
std::string Code(const std::string& code, const std::string& description) {
  return "<codigoDescripcion><codigo>" + code + "</codigo><descripcion>" + description +
         "</descripcion></codigoDescripcion>";
}

// In the case that runs past the list, 9 is skipped because the pair after it is
// ARRAYOBSERVACIONES, 3 is reported although it is an observation, and 4 is skipped because
// nothing follows it. The same observation without an error list is no error, since the scan
// starts only once a list is found. In the fault case Fault has a prefix but faultcode and
// faultstring have none, so their pairs are kept.
INSTANTIATE_TEST_SUITE_P(
    Answers, ErrorCheckTest,
    ::testing::Values(
        ErrorCase{"FormatErrors",
                  RecordedAnswer(VEXOREC_AFIP_DIR, "generarRemito-format-errors.xml"),
                  true,
                  {"cvc-length-valid - Value 'A' with length = '1' is not facet-valid with "
                   "respect to length '3' for type 'EstadoRemitoSimpleType'.",
                   "cvc-type.3.1.3 - The value 'A' of element 'estado' is not valid.",
                   "cvc-complex-type.2.4.b - The content of element 'datosEmision' is not "
                   "complete. One of '{nroRemito}' is expected."}},
        ErrorCase{"Error4030",
                  RecordedAnswer(VEXOREC_AFIP_DIR, "emitirRemito-error-4030.xml"),
                  true,
                  {"4030 - Error: 219379. Si el problema persiste consulte con el administrador "
                   "o reintente m\xc3\xa1s tarde"}},
        ErrorCase{"Error170",
                  RecordedAnswer(VEXOREC_AFIP_DIR, "anularRemito-error-170.xml"),
                  true,
                  {"170 - Operaci\xc3\xb3n no permitida"}},
        ErrorCase{"Error2201",
                  RecordedAnswer(VEXOREC_AFIP_DIR, "autorizarRemito-error-2201.xml"),
                  true,
                  {"2201 - No es un autorizador valido para este remito"}},
        ErrorCase{
            "TwoCodesInOrder",
            RecAnswer("emitirRemito", Codes("arrayErrores", Code("1", "uno") + Code("2", "dos"))),
            true,
            {"1 - uno", "2 - dos"}},
        ErrorCase{"EmptyListStillCounts", RecAnswer("emitirRemito", "<arrayErrores/>"), true, {}},
        ErrorCase{"FormatListWinsOverServiceList",
                  RecAnswer("emitirRemito", Codes("arrayErrores", Code("1", "uno")) +
                                                Codes("arrayErroresFormato", Code("2", "dos"))),
                  true,
                  {"2 - dos"}},
        ErrorCase{"ScanRunsPastTheListAndSkipsLoneCodes",
                  RecAnswer("autorizarRemito", Codes("arrayErrores", Code("1", "uno")) +
                                                   "<codigo>9</codigo><arrayObservaciones>" +
                                                   Code("3", "tres") +
                                                   "</arrayObservaciones><codigo>4</codigo>"),
                  true,
                  {"1 - uno", "3 - tres"}},
        ErrorCase{"ObservationsAloneAreNoErrors",
                  RecAnswer("autorizarRemito", Codes("arrayObservaciones", Code("3", "tres"))),
                  false,
                  {}},
        ErrorCase{"SoapFault",
                  "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                  "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode>"
                  "<faultstring>  Token expirado </faultstring></soap:Fault></soap:Body>"
                  "</soap:Envelope>",
                  true,
                  {"soap:Server - Token expirado"}},
        ErrorCase{
            "FaultWithoutString", "<f><faultcode>S:Client</faultcode></f>", true, {"S:Client - "}},
        ErrorCase{"NotSoap", "ERROR", false, {}}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// The counterpart of the table above: the same kind of answer still counts as an error and still
// leaves its line.
TEST_F(ResponseReaderTest, SilentRunWritesTheLinesWithoutBoxes) {
  run.s.params.silent = true;
  ResponsePairs pairs = Read(RecordedAnswer(VEXOREC_AFIP_DIR, "emitirRemito-error-4030.xml"));
  EXPECT_TRUE(ReportRecErrors(run, pairs));
  EXPECT_TRUE(env.boxes.empty());
  EXPECT_EQ(ErrorLines().size(), 1u);
}

TEST(CodesAfterTest, ListsCodesDirectlyFollowedByADescription) {
  // Positions 0 and 3 start a match. Code 2 at position 2 is followed by another CODIGO, and code
  // 4 at position 5 is the last pair.
  ResponsePairs pairs = {{"CODIGO", " 1 "}, {"DESCRIPCION", "\tuno "}, {"CODIGO", "2"},
                         {"CODIGO", "3"},   {"DESCRIPCION", "tres"},   {"CODIGO", "4"}};
  std::vector<CodeDescription> codes = CodesAfter(pairs, 0);
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].code, "1");
  // The tab in front and the blank behind are both trimmed.
  EXPECT_EQ(codes[0].description, "uno");
  EXPECT_EQ(codes[1].code, "3");
  // From 3 only code 3 is left. From 4 the scan starts on its description, which is not a match by
  // itself, and then meets the lone code 4.
  EXPECT_TRUE(CodesAfter(pairs, 3).size() == 1 && CodesAfter(pairs, 4).empty());
}

}  // namespace
}  // namespace vexorec
