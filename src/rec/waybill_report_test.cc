// SPDX-License-Identifier: Apache-2.0
// The waybill report through the two queries that make it: the waybill
// query (QueryWaybill) and the last emitted waybill (QueryLastEmitted).
#include "rec/waybill_report.h"

#include <gtest/gtest.h>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// A waybill as the service describes it inside a query answer.
const char kWaybill[] =
    "<idReq>77</idReq><remito><codRemito>30000123</codRemito><tipoComprobante>995"
    "</tipoComprobante><tipoMovimiento>ENV</tipoMovimiento><puntoEmision>12</puntoEmision>"
    "<cuitTitularMercaderia>20111111112</cuitTitularMercaderia><tipoReceptor>MI</tipoReceptor>"
    "<cuitReceptor>30222222223</cuitReceptor><codDomOrigen>1</codDomOrigen><viaje>"
    "<cuitTransportista>20333333334</cuitTransportista><fechaInicioViaje>2022-05-12"
    "</fechaInicioViaje><distanciaKm>120</distanciaKm><vehiculo><dominioVehiculo>AB123CD"
    "</dominioVehiculo></vehiculo></viaje><arrayMercaderias><mercaderia><orden>1</orden>"
    "<codTipoProd>10.1</codTipoProd><kilos>100</kilos></mercaderia></arrayMercaderias>"
    "<estado>EMI</estado><datosEmision><nroRemito>345</nroRemito><codAutorizacion>"
    "71234567890123</codAutorizacion><fechaEmision>2022-05-11</fechaEmision>"
    "<fechaVencimiento>2022-05-21</fechaVencimiento></datosEmision></remito>"
    "<qr>/9j/\n4A==</qr>";

// Expected values here are worked out from kWaybill, so a change to that text must be carried into
// Image() and ExpectedLine().
class WaybillReportTest : public RecTest {
 protected:
  // The name pads the point of emission to four digits and the number to eight: 12 becomes 0012
  // and 345 becomes 00000345.
  std::string Image() const { return run.s.paths.output_folder + "995_0012_00000345.jpg"; }
  // Columns follow the report's order, not the order of the XML: the plate comes before the trip
  // start date, though the answer lists it after. Dates are turned round, so 2022-05-12 is
  // expected as 12/05/2022.
  std::string ExpectedLine() const {
    return "30000123,995,12,20111111112,30222222223,20333333334,AB123CD,12/05/2022,EMI,345,"
           "71234567890123,11/05/2022,21/05/2022," +
           Image() + "\r\n";
  }
  // Looks at the last request only, and needs at least one to have been posted because back() is
  // called unchecked. A request without the header gives "".
  std::string SoapAction() const {
    for (const auto& [name, value] : env.http_requests.back().headers) {
      if (name == "SOAPAction") return value;
    }
    return "";
  }
};

TEST_F(WaybillReportTest, QueryWritesTheLineTheImageAndTheBox) {
  AnswerWith(RecAnswer("consultarRemito", kWaybill));
  Outcome result = QueryWaybill(run, "30000123");
  EXPECT_TRUE(result.evaluated);
  EXPECT_TRUE(result.values.empty());
  // An ASSERT rather than an EXPECT, since SoapAction() below must not run on an empty request
  // list.
  ASSERT_EQ(env.http_requests.size(), 1u);
  EXPECT_EQ(SoapAction(), "http://ar.gob.afip.wsremcarne/RemCarneService/consultarRemito");
  EXPECT_NE(LastPosted().find("</authRequest>\r\n         <codRemito>30000123</codRemito>\r\n"
                              "      </rem:consultarRemitoRequest>"),
            std::string::npos);
  EXPECT_EQ(Read(run.s.files.result), ExpectedLine());
  // The QR text in kWaybill is broken by a line feed that decoding has to skip. "/9j/" gives the
  // bytes FF D8 FF and "4A==" gives E0; the file then ends with one more byte, 1A, which is not
  // part of the Base64 data.
  EXPECT_EQ(Read(Image()), "\xff\xd8\xff\xe0\x1a");
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"REMITO COD. 30000123\r\n"
                                                     "PUNTO DE EMISION N\xBA 12\r\n"
                                                     "ESTADO EMI\r\n"
                                                     "CUIT TITULAR 20111111112"});
  EXPECT_EQ(env.boxes[0].caption, "VEXOREC TEST");
  EXPECT_FALSE(env.FileExists(run.s.files.error));
  EXPECT_TRUE(env.FileExists(run.s.paths.input_folder + "respuestarec_20111111112.xml"));
}

TEST_F(WaybillReportTest, SparseAnswerLeavesFieldsEmptyAndNamesNoImageWithoutAQr) {
  run.s.params.silent = true;
  // No code, point of emission, number or QR; a current state listed
  // before the state is the one reported.
  AnswerWith(RecAnswer("consultarRemito",
                       "<remito><estadoActual>ANU</estadoActual><estado>EMI</estado></remito>"));
  const std::string image = run.s.paths.output_folder + "995_0000_00000000.jpg";
  env.WriteFile(image, "an image of an earlier query", 0644);
  QueryWaybill(run, "30000123");
  // A waybill without a QR (not yet emitted) gets no image of one byte:
  // the line names none, and no file is made or replaced.
  EXPECT_EQ(Read(run.s.files.result), ",,,,,,,,ANU,,,,,\r\n");
  EXPECT_EQ(Read(image), "an image of an earlier query");
  EXPECT_TRUE(env.boxes.empty());
}

TEST_F(WaybillReportTest, UndeterminedAnswerWritesItsErrorLine) {
  for (bool silent : {false, true}) {
    for (const std::string& body :
         {std::string(), std::string("<html><body>Bad Gateway</body></html>"),
          RecAnswer("consultarUltimoRemito", kWaybill)}) {
      env.boxes.clear();
      env.DeleteFile(run.s.files.error);
      // A run of its own: what it writes is told apart from earlier runs'.
      ReportedRun query_run(&env);
      query_run.s = run.s;
      query_run.s.params.silent = silent;
      AnswerWith(body);
      Outcome result = QueryWaybill(query_run, "1");
      EXPECT_TRUE(result.evaluated);
      EXPECT_TRUE(result.values.empty());
      std::vector<std::string> expected;
      if (!silent) expected.push_back("ERROR INDETERMINADO... REVISAR XML RESPUESTA");
      // An empty body adds the transport's own box, shown in every mode.
      if (body.empty()) expected.insert(expected.begin(), "Error;Respuesta VACIA");
      EXPECT_EQ(env.BoxTexts(), expected) << body;
      // The run's line: the malformed answer's for the empty body (no XML
      // at all), else the undetermined answer's.
      EXPECT_EQ(ErrorLines().size(), 1u) << body;
      if (!body.empty()) {
        EXPECT_EQ(ErrorLines(), std::vector<std::string>{"ERROR INDETERMINADO... REVISAR XML "
                                                         "RESPUESTA"})
            << body;
      }
    }
  }
  EXPECT_FALSE(env.FileExists(run.s.files.result));
  EXPECT_FALSE(env.FileExists(Image()));
}

TEST_F(WaybillReportTest, ServiceErrorsStopTheQueryWithoutLineOrImage) {
  run.s.params.silent = true;
  AnswerWith(RecAnswer("consultarRemito",
                       "<arrayErrores><codigoDescripcion><codigo>2001</codigo><descripcion>"
                       "Remito inexistente</descripcion></codigoDescripcion></arrayErrores>"));
  // A service error returns evaluated as false, unlike an undetermined answer, for which the test
  // above expects true. The error line joins code and description with " - ".
  EXPECT_FALSE(QueryWaybill(run, "9").evaluated);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"2001 - Remito inexistente"});
  EXPECT_FALSE(env.FileExists(run.s.files.result));
}

TEST_F(WaybillReportTest, LastEmittedAsksForVoucherType995AndReportsTheSameWay) {
  AnswerWith(RecAnswer("consultarUltimoRemito", kWaybill));
  // The voucher type passed in is 91, yet the request below must carry 995, so the argument does
  // not reach the XML.
  Outcome result = QueryLastEmitted(run, "91", "12");
  EXPECT_TRUE(result.evaluated);
  EXPECT_EQ(SoapAction(),
            "http://ar.gob.afip.wsremcarne/RemCarneService/consultarUltimoRemitoEmitido");
  EXPECT_NE(LastPosted().find("</authRequest>\r\n"
                              "         <tipoComprobante>995</tipoComprobante>\r\n"
                              "         <puntoEmision>12</puntoEmision>\r\n"
                              "      </rem:consultarUltimoRemitoEmitidoRequest>"),
            std::string::npos);
  EXPECT_EQ(Read(run.s.files.result), ExpectedLine());
  EXPECT_EQ(Read(Image()), "\xff\xd8\xff\xe0\x1a");
  EXPECT_EQ(env.BoxTexts().size(), 1u);
  EXPECT_TRUE(env.FileExists(run.s.paths.input_folder + "pedidorec_20111111112.xml"));
}

TEST_F(WaybillReportTest, LastEmittedWithoutItsAnswerElementIsUndetermined) {
  // The mirror of the foreign wrapper case above: a full waybill arrives under the other query's
  // element, and neither line nor image may come of it.
  AnswerWith(RecAnswer("consultarRemito", kWaybill));
  QueryLastEmitted(run, "995", "12");
  EXPECT_EQ(env.BoxTexts(),
            std::vector<std::string>{"ERROR INDETERMINADO... REVISAR XML RESPUESTA"});
  EXPECT_FALSE(env.FileExists(run.s.files.result));
  EXPECT_FALSE(env.FileExists(Image()));
}

// The query with the amount: the waybill data line of the query and the
// declared amount as a 15th field; AFIP's event and observations go where
// every answer's go.
TEST_F(WaybillReportTest, QueryWithAmountAddsTheAmountToTheLineAndTheBox) {
  run.s.files.observations = run.s.paths.output_folder + "vexoobse.txt";
  std::string waybill = kWaybill;
  waybill.insert(waybill.find("</remito>"), "<importeCot>1500.50</importeCot>");
  AnswerWith(RecAnswer("consultarRemitoImporte",
                       waybill +
                           "<evento><codigo>1</codigo><descripcion>Consulta con importe"
                           "</descripcion></evento><arrayObservaciones><codigoDescripcion><codigo>"
                           "3021</codigo><descripcion>Importe informado por el emisor"
                           "</descripcion></codigoDescripcion></arrayObservaciones>"));
  Outcome result = QueryWaybillWithAmount(run, "30000123");
  EXPECT_TRUE(result.evaluated);
  EXPECT_EQ(SoapAction(), "http://ar.gob.afip.wsremcarne/RemCarneService/consultarRemitoImporte");
  EXPECT_NE(LastPosted().find("</authRequest>\r\n         <codRemito>30000123</codRemito>\r\n"
                              "      </rem:consultarRemitoImporteRequest>"),
            std::string::npos);
  std::string line = ExpectedLine();
  line.insert(line.size() - 2, ",1500.50");
  EXPECT_EQ(Read(run.s.files.result), line);
  EXPECT_EQ(Read(Image()), "\xff\xd8\xff\xe0\x1a");
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"REMITO COD. 30000123\r\n"
                                                     "PUNTO DE EMISION N\xBA 12\r\n"
                                                     "ESTADO EMI\r\n"
                                                     "CUIT TITULAR 20111111112\r\n"
                                                     "IMPORTE 1500.50"});
  EXPECT_EQ(Read(run.s.files.observations),
            "1 - Consulta con importe\r\n3021 - Importe informado por el emisor\r\n");
  EXPECT_FALSE(env.FileExists(run.s.files.error));

  // A waybill generated without an amount: the field is there, empty; a
  // comma in an amount cannot add a field.
  for (const auto& [amount, field] :
       {std::pair<std::string, std::string>{"", ""}, {"<importeCot>1,5</importeCot>", "1;5"}}) {
    std::string other = kWaybill;
    other.insert(other.find("</remito>"), amount);
    AnswerWith(RecAnswer("consultarRemitoImporte", other));
    env.DeleteFile(run.s.files.result);
    QueryWaybillWithAmount(run, "30000123");
    std::string expected = ExpectedLine();
    expected.insert(expected.size() - 2, "," + field);
    EXPECT_EQ(Read(run.s.files.result), expected);
  }
}

// By request id, as the query: position 10 when position 9 is empty, a
// number or refused before anything is sent.
TEST_F(WaybillReportTest, QueryWithAmountByRequestId) {
  run.s.params.silent = true;
  AnswerWith(RecAnswer("consultarRemitoImporte", kWaybill));
  QueryWaybillWithAmount(run, "", " 77 ");
  EXPECT_NE(LastPosted().find("</authRequest>\r\n         <idReq>77</idReq>\r\n"),
            std::string::npos);
  EXPECT_TRUE(env.FileExists(run.s.files.result));
  env.http_requests.clear();
  EXPECT_FALSE(QueryWaybillWithAmount(run, "", "7A").evaluated);
  EXPECT_TRUE(env.http_requests.empty());
  EXPECT_EQ(ErrorLines(),
            std::vector<std::string>{"POSICION 10 INVALIDA. ID REQ DEL REMITO: UN NUMERO"});
}

// Without its answer element (the plain query's, an empty body) the
// undetermined answer is told in the error file too; AFIP's errors stop it.
TEST_F(WaybillReportTest, QueryWithAmountUndeterminedOrRefused) {
  run.s.params.silent = true;
  AnswerWith(RecAnswer("consultarRemito", kWaybill));
  EXPECT_TRUE(QueryWaybillWithAmount(run, "30000123").evaluated);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"ERROR INDETERMINADO... REVISAR XML RESPUESTA"});
  EXPECT_FALSE(env.FileExists(run.s.files.result));
  EXPECT_FALSE(env.FileExists(Image()));

  env.DeleteFile(run.s.files.error);
  AnswerWith(RecAnswer("consultarRemitoImporte",
                       "<arrayErrores><codigoDescripcion><codigo>4010</codigo><descripcion>"
                       "No se encontr\xC3\xB3 informaci\xC3\xB3n</descripcion>"
                       "</codigoDescripcion></arrayErrores>"));
  EXPECT_FALSE(QueryWaybillWithAmount(run, "9").evaluated);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"4010 - No se encontr\xA2 informaci\xA2n"});
  EXPECT_FALSE(env.FileExists(run.s.files.result));
}

}  // namespace
}  // namespace vexorec
