// SPDX-License-Identifier: Apache-2.0
#include "rec/generate.h"

#include <gtest/gtest.h>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// The header shared by these tests has 17 positions, counted from 1 in the input record, so
// position n sits at index n - 1. Positions 14, 15 and 17 carry blanks around their values on
// purpose: the body tests expect them trimmed. The amount 150.50 makes this header select the
// variant with an amount unless a test changes it.
InputRecord FullHeader() {
  return {"1",           "5",           "20111111112", "20222222223", "MI",
          "3",           "20333333334", "101",         "202",         "20444444445",
          "20555555556", "20220510",    "120",         " AB123CD ",   " 123456789012345 ",
          "ENV",         " 150.50 "};
}

// A header of 24 fields to a receiver outside the registry: no receiver
// CUIT, the receiver's document, name and address in positions 18 to 24.
InputRecord UnregisteredHeader() {
  // Starts from the 17 positions and appends seven more, so the document lands at index 17 and the
  // province at index 23. Several of the added fields carry blanks, and the name carries markup
  // characters, to exercise trimming and escaping of the receiver's data.
  InputRecord header = FullHeader();
  header[6] = "";
  for (const char* field : {" 28765432 ", "Carnes & Hijos <SA>", "Av. San Martin", "1234 ",
                            " B1900", "La Plata", " 1"}) {
    header.push_back(field);
  }
  return header;
}

// Compares the whole text in one go, which pins the order of the elements, the indentation and the
// CRLF line ends together. A changed blank or a moved line in the body fails here.
TEST(GenerateBodyTest, WritesEveryLineInOrder) {
  // The blanks in the kilos and units must not reach the request: " 1234.5" is expected as 1234.5
  // and "10 " as 10.
  std::vector<InputRecord> items = {{"1.1", "123", " 1234.5", "10 "}};
  EXPECT_EQ(GenerateBody(FullHeader(), items),
            "         <idReq>123456789012345</idReq>\r\n"
            "         <remito>\r\n"
            "            <tipoComprobante>995</tipoComprobante>\r\n"
            "            <tipoMovimiento>ENV</tipoMovimiento>\r\n"
            "            <categoriaEmisor>1</categoriaEmisor>\r\n"
            "            <puntoEmision>5</puntoEmision>\r\n"
            "            <cuitTitularMercaderia>20111111112</cuitTitularMercaderia>\r\n"
            "            <cuitDepositario>20222222223</cuitDepositario>\r\n"
            "            <tipoReceptor>MI</tipoReceptor>\r\n"
            "            <categoriaReceptor>3</categoriaReceptor>\r\n"
            "            <cuitReceptor>20333333334</cuitReceptor>\r\n"
            "            <codDomOrigen>101</codDomOrigen>\r\n"
            "            <codDomDestino>202</codDomDestino>\r\n"
            "            <viaje>\r\n"
            "               <cuitTransportista>20444444445</cuitTransportista>\r\n"
            "               <cuitConductor>20555555556</cuitConductor>\r\n"
            "               <fechaInicioViaje>2022-05-10</fechaInicioViaje>\r\n"
            "               <distanciaKm>120</distanciaKm>\r\n"
            "               <vehiculo>\r\n"
            "                  <dominioVehiculo>AB123CD</dominioVehiculo>\r\n"
            "               </vehiculo>\r\n"
            "            </viaje>\r\n"
            "            <arrayMercaderias>\r\n"
            "               <mercaderia>\r\n"
            "                  <orden>1</orden>\r\n"
            "                  <codTipoProd>1.1</codTipoProd>\r\n"
            "                  <tropa>123</tropa>\r\n"
            "                  <kilos>1234.5</kilos>\r\n"
            "                  <unidades>10</unidades>\r\n"
            "               </mercaderia>\r\n"
            "            </arrayMercaderias>\r\n"
            "            <importeCot>150.50</importeCot>\r\n"
            "         </remito>\r\n");
}

TEST(GenerateBodyTest, LeavesOutEmptyOptionalPositions) {
  InputRecord header = FullHeader();
  // The loop lists positions, not indexes, hence the - 1: it blanks indexes 4 to 8, from the
  // receiver type to the destination domicile. A single blank has to count as empty, just like an
  // empty string.
  for (int pos : {5, 6, 7, 8, 9}) header[pos - 1] = " ";
  header[3] = "0";     // a depositary "0" is not empty
  header[10] = "\t";   // driver
  // The decimal comma ends the number after the 0, so the amount is not above zero and importeCot
  // has to stay out of the body.
  header[16] = "0,5";  // no amount
  std::vector<InputRecord> items = {{"1.1", "", "", ""}, {"2", "", " ", ""}, {"3", "", "", ""}};
  const std::string body = GenerateBody(header, items);
  EXPECT_NE(body.find("<cuitDepositario>0</cuitDepositario>"), std::string::npos);
  // Searches for the bare name without angle brackets, so an opening tag, a closing tag or an
  // empty element would each be caught.
  for (const char* absent :
       {"tipoReceptor", "categoriaReceptor", "cuitReceptor", "codDomOrigen", "codDomDestino",
        "cuitConductor", "tropa", "kilos", "unidades", "importeCot"}) {
    EXPECT_EQ(body.find(absent), std::string::npos) << absent;
  }
  // The third product has a code but no tropa, kilos or units, so its block shrinks to two lines.
  // The match runs from the opening to the closing tag, which shows that nothing else was written
  // between them.
  EXPECT_NE(body.find("               <mercaderia>\r\n"
                      "                  <orden>3</orden>\r\n"
                      "                  <codTipoProd>3</codTipoProd>\r\n"
                      "               </mercaderia>\r\n"),
            std::string::npos);
}

// One value with the three markup characters is enough to see each replaced once; an ampersand
// escaped after the angle brackets would turn &lt; into &amp;lt; and fail. The empty list of goods
// is allowed here, as the test looks at the vehicle line alone.
TEST(GenerateBodyTest, EscapesMarkupInValues) {
  InputRecord header = FullHeader();
  header[13] = "A<B&C>";
  EXPECT_NE(GenerateBody(header, {}).find("<dominioVehiculo>A&lt;B&amp;C&gt;</dominioVehiculo>"),
            std::string::npos);
}

// The schema's order of RemitoNoCategType: no voucher type, the origin
// domicile before the receiver type, the receiver by document and name,
// the destination as an address; neither the receiver's CUIT nor the
// destination domicile code.
TEST(GenerateBodyTest, ReceiverOutsideTheRegistryByDocumentAndAddress) {
  // With kilos given but tropa and units empty, the goods block has three lines, so optional goods
  // fields are seen to be dropped for this kind of receiver too.
  std::vector<InputRecord> items = {{"1.1", "", "10", ""}};
  EXPECT_EQ(GenerateBody(UnregisteredHeader(), items),
            "         <idReq>123456789012345</idReq>\r\n"
            "         <remito>\r\n"
            "            <tipoMovimiento>ENV</tipoMovimiento>\r\n"
            "            <categoriaEmisor>1</categoriaEmisor>\r\n"
            "            <puntoEmision>5</puntoEmision>\r\n"
            "            <cuitTitularMercaderia>20111111112</cuitTitularMercaderia>\r\n"
            "            <cuitDepositario>20222222223</cuitDepositario>\r\n"
            "            <codDomOrigen>101</codDomOrigen>\r\n"
            "            <tipoReceptor>MI</tipoReceptor>\r\n"
            "            <categoriaReceptor>3</categoriaReceptor>\r\n"
            "            <documentoReceptor>28765432</documentoReceptor>\r\n"
            "            <denomReceptor>Carnes &amp; Hijos &lt;SA&gt;</denomReceptor>\r\n"
            "            <domDestinoCalle>Av. San Martin</domDestinoCalle>\r\n"
            "            <domDestinoNumero>1234</domDestinoNumero>\r\n"
            "            <domDestinoCp>B1900</domDestinoCp>\r\n"
            "            <domDestinoLoc>La Plata</domDestinoLoc>\r\n"
            "            <domDestinoIdPcia>1</domDestinoIdPcia>\r\n"
            "            <viaje>\r\n"
            "               <cuitTransportista>20444444445</cuitTransportista>\r\n"
            "               <cuitConductor>20555555556</cuitConductor>\r\n"
            "               <fechaInicioViaje>2022-05-10</fechaInicioViaje>\r\n"
            "               <distanciaKm>120</distanciaKm>\r\n"
            "               <vehiculo>\r\n"
            "                  <dominioVehiculo>AB123CD</dominioVehiculo>\r\n"
            "               </vehiculo>\r\n"
            "            </viaje>\r\n"
            "            <arrayMercaderias>\r\n"
            "               <mercaderia>\r\n"
            "                  <orden>1</orden>\r\n"
            "                  <codTipoProd>1.1</codTipoProd>\r\n"
            "                  <kilos>10</kilos>\r\n"
            "               </mercaderia>\r\n"
            "            </arrayMercaderias>\r\n"
            "            <importeCot>150.50</importeCot>\r\n"
            "         </remito>\r\n");
}

// The receiver outside the registry is chosen by the input: 24 fields, no
// receiver CUIT (empty or zero) and a document; the amount then picks the
// variant as it does for a registered receiver. Anything else is today's
// generation, with today's body.
TEST(GenerateOperationTest, ReceiverOutsideTheRegistryIsChosenByTheInput) {
  struct Case {
    const char* name;
    const char* receiver_cuit;
    const char* document;
    const char* amount;
    // The length the header is cut to before the call. With 17, positions 18 to 24 do not exist at
    // all, which differs from a document that is present but blank.
    size_t fields;
    const char* operation;
  } cases[] = {
      {"no CUIT", "", "28765432", "0", 24, "generarRemitoRecNoCateg"},
      {"blank CUIT", " ", "28765432", "", 24, "generarRemitoRecNoCateg"},
      {"zero CUIT", "00000000000", "28765432", "0", 24, "generarRemitoRecNoCateg"},
      {"with amount", "0", "28765432", "99.90", 24, "generarRemitoRecNoCategImporte"},
      {"receiver has a CUIT", "20333333334", "28765432", "0", 24, "generarRemito"},
      {"CUIT and amount", "20333333334", "28765432", "5", 24, "generarRemitoImporte"},
      {"no document", "", " ", "0", 24, "generarRemito"},
      {"17 fields", "", "", "0", 17, "generarRemito"},
  };
  // Each case runs twice over: once for the operation chosen, once for the body, since the two
  // have to agree on whether the receiver is outside the registry. A request named for one kind
  // with the body of the other would not fit its schema.
  for (const Case& c : cases) {
    InputRecord header = UnregisteredHeader();
    header[6] = c.receiver_cuit;
    header[16] = c.amount;
    // Set before the resize: index 17 exists while the header still has 24 fields, but no longer
    // in the case cut to 17.
    header[17] = c.document;
    header.resize(c.fields);
    EXPECT_EQ(GenerateOperation(header), c.operation) << c.name;
    // Both operation names for a receiver outside the registry contain "NoCateg" and the two
    // others do not, so the expected kind of body is derived from the expected operation.
    const bool unregistered = std::string(c.operation).find("NoCateg") != std::string::npos;
    // The same header without its extra positions gives the body of a registered receiver. For "no
    // document" the two bodies must be equal, as the extra fields are ignored; for "zero CUIT"
    // they must differ.
    InputRecord today = header;
    today.resize(17);
    EXPECT_EQ(GenerateBody(header, {}) == GenerateBody(today, {}), !unregistered) << c.name;
  }
}

// The table covers the edges of the numeric reading: text and an empty field count as no amount,
// "0,5" stops at the comma and gives 0, a negative value is not above zero, and a leading blank
// does not hide 0.01.
TEST(GenerateOperationTest, AmountAboveZeroSelectsTheVariant) {
  struct Case {
    const char* amount;
    const char* operation;
  } cases[] = {{"0", "generarRemito"},           {"", "generarRemito"},
               {"abc", "generarRemito"},         {"0,5", "generarRemito"},
               {"-3", "generarRemito"},          {"150.50", "generarRemitoImporte"},
               {" 0.01", "generarRemitoImporte"}};
  for (const Case& c : cases) {
    InputRecord header = FullHeader();
    header[16] = c.amount;
    EXPECT_EQ(GenerateOperation(header), c.operation) << c.amount;
  }
  // A header of 16 fields has no position 17. It has to be treated as one without an amount, not
  // read past its end.
  EXPECT_EQ(GenerateOperation(InputRecord(16, "")), "generarRemito");
}

TEST(TestingOverridesTest, IdentifierFromDateSecondsAndPointOfEmission) {
  InputRecord header = FullHeader();
  // 12:41:00 is 12 * 3600 + 41 * 60 = 45660 seconds, and the 600 milliseconds round it up to
  // 45661; cutting off the fraction would give 45660. The point of emission "5" is padded to 0005,
  // so the identifier has 6 + 5 + 4 = 15 digits.
  ApplyTestingOverrides(header, DateTime{2022, 5, 11, 12, 41, 0, 600});
  EXPECT_EQ(header[14],
            "220511"
            "45661"
            "0005");
  // The trip date read from the input, 20220510, is replaced by the day passed in.
  EXPECT_EQ(header[11], "20220511");
}

// Runs the whole generation command against a prepared answer, with one header and one product as
// input. Tests then look at what was posted, the files written, the boxes shown and the returned
// values.
class GenerateTest : public RecTest {
 protected:
  GenerateTest() {
    run.s.input.headers = {FullHeader()};
    run.s.input.items = {{"1.1", "123", "1000", "4"}};
  }

  // The answer has to be in place before the command runs, because the exchange takes place inside
  // the call. The server type defaults to "P", where the input is sent as read; "H" switches on
  // the testing overrides.
  Outcome Generate(const std::string& inner, const std::string& server = "P") {
    AnswerWith(RecAnswer("generarRemito", inner));
    run.s.params.server_type = server;
    return GenerateWaybill(run);
  }

  // The expected image path: voucher type, point of emission padded to four digits and waybill
  // number padded to eight. Answers with the number 1234 and with 00001234 lead to this same name.
  std::string jpg() const { return run.s.paths.output_folder + "995_0005_00001234.jpg"; }
};

// An approved answer with all the fields the report uses. The image text is broken by a CRLF in
// the middle, so decoding has to skip line breaks.
const char kEmittedAnswer[] =
    "<codRemito>123</codRemito><puntoEmision>5</puntoEmision><nroRemito>00001234</nroRemito>"
    "<codAutorizacion>71234567890123</codAutorizacion><fechaEmision>2022-05-11</fechaEmision>"
    "<fechaVencimiento>2022-05-21</fechaVencimiento><estado>EMI</estado>"
    "<qr>/9gAJyJK\r\nUEc=</qr><resultado>A</resultado>";

TEST_F(GenerateTest, EmittedWaybillWritesImageAndResultLine) {
  Outcome record = Generate(kEmittedAnswer);
  // The length 9 is needed because the third byte is zero; built from the literal alone, the
  // string would end after two bytes. The final 0x1A is not part of the decoded image: it is added
  // when the file is written.
  EXPECT_EQ(Read(jpg()), std::string("\xff\xd8\x00'\"JPG\x1a", 9));
  // Dates change from 2022-05-11 in the answer to 11/05/2022 in the result line, while the waybill
  // number keeps its leading zeros as received.
  EXPECT_EQ(Read(run.s.files.result),
            "123,5,00001234,71234567890123,11/05/2022,21/05/2022,EMI,A," + jpg() + "\r\n");
  EXPECT_EQ(env.BoxTexts(),
            std::vector<std::string>{"SE HA GENERADO Y EMITIDO EL REMITO N\xBA 00001234\r\n"
                                     "PUNTO DE EMISION N\xBA 5\r\nESTADO EMI\r\nRESULTADO A\r\n"
                                     "CODIGO REMITO: 123"});
  // The order of the returned values differs from that of the result line: success flag, number,
  // point of emission, state, result, waybill code, authorization code, image path and the two
  // dates.
  EXPECT_EQ(record.values,
            (std::vector<std::string>{"T", "00001234", "5", "EMI", "A", "123", "71234567890123",
                                      jpg(), "11/05/2022", "21/05/2022"}));
  EXPECT_FALSE(env.FileExists(run.s.files.error));
}

TEST_F(GenerateTest, ProductionSendsTheInputAsRead) {
  Generate(kEmittedAnswer, "P");
  const std::string posted = LastPosted();
  // The amount of 150.50 in the header selects this request element; the opening and closing tags
  // are checked apart, as both are built from the operation name.
  EXPECT_NE(posted.find("<rem:generarRemitoImporteRequest>"), std::string::npos);
  EXPECT_NE(posted.find("</rem:generarRemitoImporteRequest>"), std::string::npos);
  EXPECT_NE(posted.find("<idReq>123456789012345</idReq>"), std::string::npos);
  EXPECT_NE(posted.find("<fechaInicioViaje>2022-05-10</fechaInicioViaje>"), std::string::npos);
}

TEST_F(GenerateTest, TestingServersGetAGeneratedIdentifierAndToday) {
  Generate(kEmittedAnswer, "H");
  const std::string posted = LastPosted();
  // Made of the day 220511, the 45660 seconds of 12:41:00 and the point of emission 0005; the
  // identifier from the input, 123456789012345, is not sent.
  EXPECT_NE(posted.find("<idReq>220511456600005</idReq>"), std::string::npos);
  EXPECT_NE(posted.find("<fechaInicioViaje>2022-05-11</fechaInicioViaje>"), std::string::npos);
}

TEST_F(GenerateTest, GeneratedWithoutNumberWaitsForAcceptance) {
  Outcome record = Generate(
      "<codRemito>123</codRemito><puntoEmision>5</puntoEmision><estado>PAT</estado>"
      "<resultado>A</resultado>");
  // The number, the authorization code and both dates are missing, which leaves four empty fields
  // before PAT. The last field is empty too, as without a number no image is written. The columns
  // keep their places whatever the answer lacks.
  EXPECT_EQ(Read(run.s.files.result), "123,5,,,,,PAT,A,\r\n");
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{
                                "SE HA GENERADO EL REMITO CODIGO: 123\r\nPUNTO DE EMISION N\xBA: "
                                "5\r\nESTADO: PAT\r\nRESULTADO: A\r\n\r\nPARA EMITIRLO DEBE SER "
                                "ACEPTADO POR EL DESTINATARIO"});
  // Approval decides the flag, not the number: a waybill waiting for acceptance is still a
  // success, with an empty image path.
  EXPECT_EQ(record.values[0], "T");
  EXPECT_EQ(record.values[7], "");
}

// Having a number is enough to create the image file. With no image text to decode, the closing
// 0x1A is all it holds.
TEST_F(GenerateTest, NumberWithoutQrWritesAnImageOfOneByte) {
  Generate("<puntoEmision>5</puntoEmision><nroRemito>1234</nroRemito><resultado>A</resultado>");
  EXPECT_EQ(Read(jpg()), "\x1a");
}

// Observed with a waybill code: AFIP made the waybill, so it is written as
// an approved one, with "O"; the box keeps the text of an observation.
// Rejected, or observed without a code: nothing is written.
TEST_F(GenerateTest, ObservedWithACodeIsWrittenRejectedIsNot) {
  run.s.params.silent = false;
  const std::string kept = "OPERACION RECHAZADA U OBSERVADA POR AFIP... REVISAR RESPUESTA XML";
  Outcome record = Generate(
      "<codRemito>123</codRemito><puntoEmision>5</puntoEmision><nroRemito>1234</nroRemito>"
      "<qr>/9gA</qr><resultado>O</resultado>");
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{kept});
  // The result line repeats the number as received, 1234, though the image name pads it to
  // 00001234.
  EXPECT_EQ(Read(run.s.files.result), "123,5,1234,,,,,O," + jpg() + "\r\n");
  EXPECT_TRUE(env.FileExists(jpg()));
  // An assertion that ends the test, so the indexing below cannot run past a shorter list.
  ASSERT_EQ(record.values.size(), 10u);
  EXPECT_EQ(record.values[0], "T");
  // Both files are removed before the next answers; left in place, they would make the checks that
  // nothing was written fail.
  env.DeleteFile(run.s.files.result);
  env.DeleteFile(jpg());

  // The first answer is rejected although it has a code; the second is observed but has none.
  // Either condition alone has to keep the files from being written.
  for (const char* answer :
       {"<codRemito>123</codRemito><puntoEmision>5</puntoEmision><nroRemito>1234</nroRemito>"
        "<resultado>R</resultado>",
        "<puntoEmision>5</puntoEmision><nroRemito>1234</nroRemito><resultado>O</resultado>"}) {
    // Boxes pile up over the runs of one test, so the list is emptied to compare those of this
    // answer alone.
    env.boxes.clear();
    record = Generate(answer);
    EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{kept});
    EXPECT_FALSE(env.FileExists(run.s.files.result));
    EXPECT_FALSE(env.FileExists(jpg()));
    ASSERT_EQ(record.values.size(), 10u);
    // A failed generation still returns its ten values: the flag is "F", the number from the
    // answer is kept, and the image path is empty because no file was made.
    EXPECT_EQ(record.values[0], "F");
    EXPECT_EQ(record.values[1], "1234");
    EXPECT_EQ(record.values[7], "");
  }
  EXPECT_FALSE(env.FileExists(run.s.files.error));
}

TEST_F(GenerateTest, UndeterminedAnswerShowsABoxAndWritesNothing) {
  // One body is plain text, the other is markup without the expected answer element. They are set
  // directly rather than through Generate, which would wrap them in a well-formed answer.
  for (const char* body : {"ERROR", "<html><body>Bad Gateway</body></html>"}) {
    env.boxes.clear();
    AnswerWith(body);
    run.s.params.server_type = "P";
    Outcome record = GenerateWaybill(run);
    EXPECT_FALSE(record.evaluated);
    EXPECT_EQ(env.BoxTexts(),
              std::vector<std::string>{"ERROR INDETERMINADO... REVISAR XML RESPUESTA"});
  }
  EXPECT_FALSE(env.FileExists(run.s.files.result));
  EXPECT_FALSE(env.FileExists(run.s.files.error));
}

TEST_F(GenerateTest, FormatErrorsGiveErrorLinesOnly) {
  AnswerWith(RecordedAnswer(VEXOREC_AFIP_DIR, "generarRemito-format-errors.xml"));
  run.s.params.silent = true;
  run.s.params.server_type = "P";
  Outcome record = GenerateWaybill(run);
  EXPECT_FALSE(record.evaluated);
  // The recorded answer yields three error lines. In silent mode they go to the error file with no
  // box, and the outcome is not marked as evaluated.
  EXPECT_EQ(ErrorLines().size(), 3u);
  EXPECT_TRUE(env.boxes.empty());
  EXPECT_FALSE(env.FileExists(run.s.files.result));
}

// A waybill to a receiver outside the registry is reported as every
// generation is: the same answer element, result line and image.
TEST_F(GenerateTest, ReceiverOutsideTheRegistryReportsAsAGeneration) {
  run.s.input.headers = {UnregisteredHeader()};
  // Without an amount the plain variant is chosen; the 150.50 inherited from the full header would
  // select the one with Importe.
  run.s.input.headers[0][16] = "0";
  // AFIP's answer element: GenerarRemitoRecNoCategResponse (capital G)
  // around the generarRemitoReturn every generation has.
  std::string answer = RecAnswer("generarRemito", kEmittedAnswer);
  // Replaces the name in the opening and the closing tag; 25 is the length of the text searched
  // for. The loop ends because the search is case-sensitive and the new name starts with a capital
  // G, so it is not found again.
  for (size_t at; (at = answer.find("ns2:generarRemitoResponse")) != std::string::npos;) {
    answer.replace(at, 25, "ns2:GenerarRemitoRecNoCategResponse");
  }
  AnswerWith(answer);
  run.s.params.server_type = "P";
  Outcome record = GenerateWaybill(run);
  EXPECT_NE(LastPosted().find("<rem:generarRemitoRecNoCategRequest>"), std::string::npos);
  EXPECT_EQ(LastSoapAction(),
            "http://ar.gob.afip.wsremcarne/RemCarneService/generarRemitoRecNoCateg");
  EXPECT_EQ(Read(run.s.files.result),
            "123,5,00001234,71234567890123,11/05/2022,21/05/2022,EMI,A," + jpg() + "\r\n");
  EXPECT_TRUE(env.FileExists(jpg()));
  EXPECT_EQ(record.values[0], "T");
}

// Silent mode suppresses the box alone; the result file is still written.
TEST_F(GenerateTest, SilentApprovalShowsNothing) {
  run.s.params.silent = true;
  Generate(kEmittedAnswer);
  EXPECT_TRUE(env.boxes.empty());
  EXPECT_TRUE(env.FileExists(run.s.files.result));
}

}  // namespace
}  // namespace vexorec
