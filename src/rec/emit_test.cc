// SPDX-License-Identifier: Apache-2.0
#include "rec/emit.h"

#include <gtest/gtest.h>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// Checks the emission request as text, then the whole operation against prepared and recorded
// answers. The EmitBody tests need no fixture because the body depends on its arguments alone. The
// EmitTest cases pass no header records and follow an answer through to the image, the result and
// error files, the boxes and the returned values.
TEST(EmitBodyTest, OnlyTheCodeWithoutHeaderRecords) {
  EXPECT_EQ(EmitBody("123", {}), "         <codRemito>123</codRemito>\r\n");
}

// Fields 9 to 13 feed the trip block. The blank field 10 produces no element, the date 20220510 is
// sent as 2022-05-10, and the leading blank of " AB123CD" is dropped. The second record must leave
// no trace.
TEST(EmitBodyTest, TripBlockFromTheFirstHeaderRecord) {
  InputRecord first(17, "");
  first[9] = "20444444445";
  first[10] = "  ";
  first[11] = "20220510";
  first[12] = "120";
  first[13] = " AB123CD";
  InputRecord second(17, "X");
  EXPECT_EQ(EmitBody("123", {first, second}),
            "         <codRemito>123</codRemito>\r\n"
            "            <viaje>\r\n"
            "               <cuitTransportista>20444444445</cuitTransportista>\r\n"
            "               <fechaInicioViaje>2022-05-10</fechaInicioViaje>\r\n"
            "               <distanciaKm>120</distanciaKm>\r\n"
            "               <vehiculo>\r\n"
            "                  <dominioVehiculo>AB123CD</dominioVehiculo>\r\n"
            "               </vehiculo>\r\n"
            "            </viaje>\r\n");
}

// The record has two fields, far fewer than the trip positions; these then count as empty instead
// of being read past the end.
TEST(EmitBodyTest, ShortHeaderRecordSendsEmptyTripValues) {
  EXPECT_NE(EmitBody("1", {{"1", "2"}}).find("<cuitTransportista></cuitTransportista>"),
            std::string::npos);
}

class EmitTest : public RecTest {
 protected:
  Outcome Emit(const std::string& inner) {
    AnswerWith(RecAnswer("emitirRemito", inner));
    return EmitWaybill(run, "123", {});
  }
  // The code is padded to ten digits and the number to eight: 123 and 45 give 0000000123 and
  // 00000045.
  std::string jpg() const { return run.s.paths.output_folder + "995_0000000123_00000045.jpg"; }
};

// Every field but the result letter, which each test appends. The element estadoActual stands
// before estado on purpose of the look-up by prefix: the expected state is EMI, not XXX.
const char kEmitted[] =
    "<codRemito>123</codRemito><tipoComprobante>995</tipoComprobante>"
    "<estadoActual>EMI</estadoActual><estado>XXX</estado><nroRemito>45</nroRemito>"
    "<codAutorizacion>7123</codAutorizacion><fechaEmision>2022-05-11</fechaEmision>"
    "<fechaVencimiento>2022-05-21</fechaVencimiento><qr>/9gAJyJKUEc=</qr>";

TEST_F(EmitTest, EmittedWaybillWritesImageAndItsOwnLine) {
  Outcome record = Emit(std::string(kEmitted) + "<resultado>A</resultado>");
  const std::string image("\xff\xd8\x00'\"JPG", 8);
  // Eight decoded bytes, one of them zero, then the end byte 0x1A. The returned values below hold
  // the image without that last byte.
  EXPECT_EQ(Read(jpg()), image + "\x1a");
  EXPECT_EQ(Read(run.s.files.result), "123,995,45,7123,11/05/2022,21/05/2022," + jpg() + ",A\r\n");
  EXPECT_EQ(env.BoxTexts(),
            std::vector<std::string>{
                "SE HA EMITIDO EL REMITO N\xA7: 45;RESULTADO: APROBADO;CODIGO REMITO: 123"});
  EXPECT_EQ(record.values, (std::vector<std::string>{"T", "123", "995", "EMI", "45", "7123",
                                                     "11/05/2022", "21/05/2022", image, "A"}));
  EXPECT_FALSE(env.FileExists(run.s.files.error));
}

// The letter O follows the same path as A and differs in the word shown in the box.
TEST_F(EmitTest, ObservedEmissionIsEmittedToo) {
  env.WriteFile(jpg(), "old image", 0644);
  Emit(std::string(kEmitted) + "<resultado>O</resultado>");
  EXPECT_EQ(env.BoxTexts(),
            std::vector<std::string>{
                "SE HA EMITIDO EL REMITO N\xA7: 45;RESULTADO: OBSERVADO;CODIGO REMITO: 123"});
  EXPECT_EQ(Read(jpg()).size(), 9u);
  EXPECT_TRUE(env.FileExists(run.s.files.result));
}

// The approval alone is not enough: without nroRemito the number reads as 0, so the box and the
// error line appear, and no result line.
TEST_F(EmitTest, ApprovedWithoutNumberIsAnErrorLine) {
  Outcome record = Emit("<codRemito>123</codRemito><resultado>A</resultado>");
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"EMISION RECHAZADA... REVISAR XML RESPUESTA"});
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"EMISION RECHAZADA... REVISAR XML RESPUESTA"});
  EXPECT_FALSE(env.FileExists(run.s.files.result));
  EXPECT_EQ(record.values, std::vector<std::string>{"F"});
}

// The answer holds a valid number and image, so the letter alone decides. A missing letter is
// treated like R, and neither case leaves a result line, an error line or an image.
TEST_F(EmitTest, OtherResultsAreRejectedWithoutFiles) {
  for (const char* result : {"<resultado>R</resultado>", ""}) {
    env.boxes.clear();
    Emit(std::string(kEmitted) + result);
    EXPECT_EQ(env.BoxTexts(),
              std::vector<std::string>{"OPERACION RECHAZADA POR AFIP... REVISAR RESPUESTA XML"});
  }
  EXPECT_FALSE(env.FileExists(run.s.files.result));
  EXPECT_FALSE(env.FileExists(run.s.files.error));
  EXPECT_FALSE(env.FileExists(jpg()));
}

// Silence suppresses the box but not the error line. The outcome is evaluated and has no values,
// unlike the service error in the next test.
TEST_F(EmitTest, SilentUndeterminedAnswerStillWritesItsErrorLine) {
  run.s.params.silent = true;
  AnswerWith("<html><body>Service Unavailable</body></html>");
  Outcome record = EmitWaybill(run, "123", {});
  EXPECT_TRUE(record.evaluated);
  EXPECT_TRUE(record.values.empty());
  EXPECT_TRUE(env.boxes.empty());
  EXPECT_EQ(ErrorLines(),
            std::vector<std::string>{"ERROR INDETERMINADO EMITIR REMITO... REVISAR XML RESPUESTA"});
}

TEST_F(EmitTest, RecordedServiceErrorGivesItsLine) {
  AnswerWith(RecordedAnswer(VEXOREC_AFIP_DIR, "emitirRemito-error-4030.xml"));
  EXPECT_FALSE(EmitWaybill(run, "123", {}).evaluated);
  // An assertion that stops the test, since the next line reads the first element and needs it to
  // exist.
  ASSERT_EQ(ErrorLines().size(), 1u);
  // Only the first 21 characters are compared, the code and the start of the message; the rest of
  // the recorded text is left open.
  EXPECT_EQ(ErrorLines()[0].substr(0, 21), "4030 - Error: 219379.");
  EXPECT_FALSE(env.FileExists(run.s.files.result));
}

}  // namespace
}  // namespace vexorec
