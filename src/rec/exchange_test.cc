// SPDX-License-Identifier: Apache-2.0
#include "rec/exchange.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "rec/response_reader.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// Checks the request text on its own first, then whole exchanges on the RecTest fixture. There a
// test sets the answer with AnswerWith, lets RecExchange::Run connect and send, and looks at what
// is left behind: the posted requests, the exchange files, the error lines and the boxes. The
// answer has to be set before Run, because Send posts and evaluates in one call.
TEST(RecRequestTest, WrapsTheBodyInTheFrame) {
  OperationState op;
  op.token = "TK";
  op.sign = "SG";
  RequestLines body;
  body.Element(9, "codRemito", "123");
  EXPECT_EQ(RecRequest("anularRemito", op, "20111111112", body.text()),
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:rem=\"http://ar.gob.afip.wsremcarne/RemCarneService/\">\r\n"
            "   <soapenv:Header/>\r\n"
            "   <soapenv:Body>\r\n"
            "      <rem:anularRemitoRequest>\r\n"
            "         <authRequest>\r\n"
            "            <token>TK</token>\r\n"
            "            <sign>SG</sign>\r\n"
            "            <cuitRepresentada>20111111112</cuitRepresentada>\r\n"
            "         </authRequest>\r\n"
            "         <codRemito>123</codRemito>\r\n"
            "      </rem:anularRemitoRequest>\r\n"
            "   </soapenv:Body>\r\n"
            "</soapenv:Envelope>\r\n");
}

TEST(RequestLinesTest, EscapesValuesAndLeavesOutEmptyOnes) {
  RequestLines lines;
  // XmlEscape goes over the value once, character by character, so the ampersands it writes for
  // the brackets are not escaped a second time.
  lines.Element(3, "a", "x<y>&z");
  lines.ElementUnlessEmpty(3, "b", " \t\r\n");
  // A zero is text and is kept; the blanks, tab, CR and LF of b count as empty and drop the
  // element, while plain Element still writes d with no value.
  lines.ElementUnlessEmpty(3, "c", "0");
  lines.Element(3, "d", "");
  EXPECT_EQ(lines.text(), "   <a>x&lt;y&gt;&amp;z</a>\r\n   <c>0</c>\r\n   <d></d>\r\n");
}

class ExchangeTest : public RecTest {};

TEST_F(ExchangeTest, SavesBothFilesAndFlattensTheAnswer) {
  AnswerWith(RecAnswer("anularRemito", "<codRemito>30</codRemito><resultado>A</resultado>"));
  RecExchange rec(run, "anularRemito");
  RequestLines body;
  body.Element(9, "codRemito", "30");
  ASSERT_TRUE(rec.Run(body.text()));
  EXPECT_EQ(rec.state().soap_action, "http://ar.gob.afip.wsremcarne/RemCarneService/anularRemito");
  EXPECT_FALSE(rec.state().token.empty());
  const std::string request_file = run.s.paths.input_folder + "pedidorec_20111111112.xml";
  const std::string response_file = run.s.paths.input_folder + "respuestarec_20111111112.xml";
  EXPECT_EQ(rec.request_file(), request_file);
  EXPECT_EQ(Read(request_file), rec.request());
  EXPECT_EQ(LastPosted(), rec.request());
  const auto& headers = env.http_requests.back().headers;
  EXPECT_NE(std::find(headers.begin(), headers.end(),
                      std::make_pair(std::string("SOAPAction"), rec.state().soap_action)),
            headers.end());
  // The 0x1A closes the file only: response() holds the answer without it, and the request file
  // above has no such ending.
  EXPECT_EQ(Read(response_file), rec.response() + "\x1a");
  // Pair names are looked up in upper case although the answer spells the element in lower case.
  EXPECT_EQ(LookupExact(rec.pairs(), "RESULTADO"), "A");
  EXPECT_TRUE(env.boxes.empty());
}

// A request that changes the service's state must never be resent by the
// transport, so only reading operations are marked repeatable.
TEST_F(ExchangeTest, OnlyReadingOperationsArePostedAsRepeatable) {
  const struct {
    const char* operation;
    bool repeatable;
  } cases[] = {
      {"consultarRemito", true},     {"consultarRemitosEmisor", true},
      {"consultarTiposCarne", true}, {"consultarUltimoRemitoEmitido", true},
      {"generarRemito", false},      {"generarRemitoImporte", false},
      {"emitirRemito", false},       {"autorizarRemito", false},
      {"registrarRecepcion", false}, {"anularRemito", false},
      {"modificarViaje", false},     {"informarContingencia", false},
  };
  for (const auto& c : cases) {
    AnswerWith(RecAnswer(c.operation, "<resultado>A</resultado>"));
    RecExchange rec(run, c.operation);
    // The result is ignored here, as only the flag of the request just posted matters.
    rec.Run("");
    ASSERT_FALSE(env.http_requests.empty());
    EXPECT_EQ(env.http_requests.back().repeatable, c.repeatable) << c.operation;
  }
}

TEST_F(ExchangeTest, ServiceErrorsEndTheExchange) {
  AnswerWith(RecordedAnswer(VEXOREC_AFIP_DIR, "anularRemito-error-170.xml"));
  RecExchange rec(run, "anularRemito");
  EXPECT_FALSE(rec.Run(""));
  ASSERT_EQ(ErrorLines().size(), 1u);
  EXPECT_EQ(ErrorLines()[0].substr(0, 6), "170 - ");
}

// An answer without the operation's element is left to the operation; one
// that is not whole XML (empty, cut off) also leaves its error line, so the
// ERP always has a signal.
TEST_F(ExchangeTest, UndeterminedAnswersAreLeftToTheOperation) {
  const std::string malformed =
      "RESPUESTA XML MAL FORMADA... REVISAR " + StandardResponseFile(run.s, kCuit);
  // The page is well-formed XML without pairs, so it leaves no error line. The empty body is
  // malformed but does not begin with '<', so it is not a cut answer. The last one is cut after
  // its RESULTADO, so IsCutAnswer is false and the line is written even though emitirRemito
  // changes state; cut before it, the answer would count as lost and give no such line.
  const struct {
    const char* body;
    size_t pairs;
    std::vector<std::string> errors;
  } cases[] = {
      {"<html><body>Service Unavailable</body></html>", 0, {}},
      {"", 0, {malformed}},
      {"<r><resultado>R</resultado>", 1, {malformed}},
  };
  for (const auto& c : cases) {
    // Clears the lines of the previous case, so that each comparison sees its own.
    env.DeleteFile(run.s.files.error);
    AnswerWith(c.body);
    RecExchange rec(run, "emitirRemito");
    EXPECT_TRUE(rec.Run("")) << c.body;
    EXPECT_EQ(rec.pairs().size(), c.pairs) << c.body;
    EXPECT_EQ(ErrorLines(), c.errors) << c.body;
  }
}

TEST_F(ExchangeTest, RequestFileThatCannotBeCreatedStopsBeforeSending) {
  // The box is expected even in a silent run, since Send shows it without looking at that setting.
  run.s.params.silent = true;
  run.s.paths.input_folder = dir.path() + "/missing/";
  AnswerWith(RecAnswer("anularRemito", ""));
  RecExchange rec(run, "anularRemito");
  EXPECT_FALSE(rec.Run(""));
  EXPECT_TRUE(env.http_requests.empty());
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"NO SE PUDO CREAR " + dir.path() +
                                                     "/missing/pedidorec_20111111112.xml"});
}

TEST_F(ExchangeTest, OwnFilesReplaceTheStandardOnes) {
  AnswerWith(RecAnswer("consultarTiposEstado", ""));
  RecExchange rec(run, "consultarTiposEstado");
  // Must come before Run, which writes to these paths; Connect resets the state of the exchange
  // but keeps the file names.
  rec.SetFiles(run.s.paths.input_folder + "pedido_tiposestado.xml",
               run.s.paths.input_folder + "respuesta_tiposestado.xml");
  ASSERT_TRUE(rec.Run(""));
  EXPECT_TRUE(env.FileExists(run.s.paths.input_folder + "pedido_tiposestado.xml"));
  EXPECT_TRUE(env.FileExists(run.s.paths.input_folder + "respuesta_tiposestado.xml"));
  EXPECT_FALSE(env.FileExists(run.s.paths.input_folder + "pedidorec_20111111112.xml"));
}

}  // namespace
}  // namespace vexorec
