// SPDX-License-Identifier: Apache-2.0
// The queries and reference tables through the real vexorec against
// afip-sim: a waybill in each state, the last emitted one, a listing of
// several pages, the tables dump and the three lookups, compared byte for
// byte (descriptions in the run's code page 437).
#include "sim_fixture.h"

namespace e2e {
namespace {

constexpr char kRequestFile[] = "in/pedidorec_20123456786.xml";

class QueriesTest : public SimTest {
 protected:
  explicit QueriesTest(const std::vector<std::string>& sim_args = {}) : SimTest(sim_args) {}
  void SetUp() override { AddParty(issuer); }

  // Generates a waybill from point `point` for `holder` (the issuer's own
  // goods are emitted at once). Each one a second after the one before, so
  // that the test servers' request identifiers differ: 260302, 3600n and
  // the point of the n-th.
  void Generate(const std::string& point, const std::string& holder) {
    ++generated_;
    now = "2026-03-02 10:00:" + std::to_string(100 + generated_).substr(1) + ".000";
    WriteFile(PathOf(issuer, "in/vexocabe.csv"),
              "1," + point + "," + holder +
                  ",,MI,1,30500000003,0,1,20111111112,,20260301,120,"
                  "AB123CD,1,ENV,0\r\n");
    WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,,1500,\r\n");
    Run(issuer, {.command = "G"});
    ASSERT_NE(Result(issuer), "") << Errors(issuer);
  }

 private:
  int generated_ = 0;
};

TEST_F(QueriesTest, WaybillInEachState) {
  AddParty(holder);
  AddParty(receiver);
  Generate("5", kHolder);
  Generate("5", kHolder);
  Generate("5", kHolder);
  // The step that brings a waybill into the state, before its query, and
  // the request it sends.
  struct Step {
    const Party* party;
    Call call;
    const char* code;
    const char* state;
    const char* operation;
    std::string body;
  } steps[] = {
      {nullptr, {}, "1", "PAT", "", ""},
      {&holder,
       {.command = "A", .arg9 = "1"},
       "1",
       "PEM",
       "autorizarRemito",
       "         <codRemito>1</codRemito>\r\n         <estado>A</estado>\r\n"},
      {&issuer,
       {.command = "E", .arg9 = "1"},
       "1",
       "EMI",
       "emitirRemito",
       "         <codRemito>1</codRemito>\r\n"
       "            <viaje>\r\n"
       "               <cuitTransportista>20111111112</cuitTransportista>\r\n"
       "               <fechaInicioViaje>2026-03-01</fechaInicioViaje>\r\n"
       "               <distanciaKm>120</distanciaKm>\r\n"
       "               <vehiculo>\r\n"
       "                  <dominioVehiculo>AB123CD</dominioVehiculo>\r\n"
       "               </vehiculo>\r\n"
       "            </viaje>\r\n"},
      {&receiver,
       {.command = "R", .arg9 = "1", .arg10 = "ACE", .arg11 = "1"},
       "1",
       "ACE",
       "registrarRecepcion",
       "         <codRemito>1</codRemito>\r\n         <estado>ACE</estado>\r\n"
       "         <categoriaReceptor>1</categoriaReceptor>\r\n"},
      {&holder,
       {.command = "D", .arg9 = "2"},
       "2",
       "DEN",
       "autorizarRemito",
       "         <codRemito>2</codRemito>\r\n         <estado>D</estado>\r\n"},
      {&issuer,
       {.command = "X", .arg9 = "3"},
       "3",
       "ANU",
       "anularRemito",
       "         <codRemito>3</codRemito>\r\n"},
  };
  for (const Step& step : steps) {
    if (step.party) {
      Run(*step.party, step.call);
      ASSERT_EQ(Errors(*step.party), "") << step.state;
      EXPECT_EQ(Result(*step.party).substr(0, 2), std::string(step.code) + ",") << step.state;
      EXPECT_EQ(Read(*step.party, "in/pedidorec_" + step.party->cuit + ".xml"),
                Request(*step.party, step.operation, step.body))
          << step.state;
    }
    Run(issuer, {.command = "C", .arg9 = step.code, .silent = "N"});
    std::string line = Result(issuer);
    const bool emitted = Field(line, 9) == "1";
    // A waybill not yet emitted has no QR: its line names no image.
    const std::string image = emitted ? "out/995_0005_00000001.jpg" : "";
    std::string emission =
        emitted ? "1," + Field(line, 10) + ",02/03/2026," + Field(line, 12) : std::string(",,,");
    // The test servers' generation sends today as the trip's start; the
    // emission sends the header file's trip as read.
    const std::string trip = emitted ? "01/03/2026" : "02/03/2026";
    EXPECT_EQ(line, std::string(step.code) + ",995,5,30712345671,30500000003,20111111112,AB123CD," +
                        trip + "," + step.state + "," + emission + "," + image + "\r\n")
        << step.state;
    EXPECT_EQ(emitted, step.state == std::string("EMI") || step.state == std::string("ACE"));
    EXPECT_EQ(Boxes(issuer),
              std::vector<std::string>{"MSGBOX: REMITO COD. " + std::string(step.code) +
                                       "\r\nPUNTO DE EMISION N\u00ba 5\r\nESTADO " + step.state +
                                       "\r\nCUIT TITULAR 30712345671"})
        << step.state;
    // An emitted waybill's QR image; no file at all before.
    if (emitted) {
      std::string jpg = Read(issuer, image);
      EXPECT_EQ(jpg.substr(0, 4), "\x89PNG") << step.state;
      EXPECT_GT(jpg.size(), 100u);
    } else {
      EXPECT_FALSE(Exists(PathOf(issuer, "out/995_0005_00000000.jpg"))) << step.state;
    }
    EXPECT_EQ(Read(issuer, kRequestFile),
              Request(issuer, "consultarRemito",
                      "         <codRemito>" + std::string(step.code) + "</codRemito>\r\n"));
    EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt"))) << step.state;
  }
}

// The listing asks page after page while the service says there are more.
class ListingTest : public QueriesTest {
 protected:
  ListingTest() : QueriesTest({"--page-size", "2"}) {}
};

TEST_F(ListingTest, ThreePagesAndTheLastEmitted) {
  // Five waybills emitted at point 9.
  for (int i = 1; i <= 5; ++i) Generate("9", kIssuer);
  Generate("4", kHolder);  // another point, not listed
  Run(issuer, {.command = "L1", .arg9 = "9", .arg10 = "20260301", .arg11 = "20260331"});
  std::vector<std::string> lines;
  for (int i = 1; i <= 5; ++i) {
    const std::string page = std::to_string((i + 1) / 2);
    lines.push_back("20123456786," + std::to_string(i) + ",995,9," + std::to_string(i) +
                    ",EMI,26030236" + std::to_string(i + 1000).substr(1) + "0009,02/03/2026," +
                    (i < 5 ? "S," : "N,") + page);
  }
  EXPECT_EQ(Result(issuer), CrLf(lines)) << Errors(issuer);
  // The request file holds the last page's request.
  EXPECT_EQ(Read(issuer, kRequestFile),
            Request(issuer, "consultarRemitosEmisor",
                    "         <rangoFechas>\r\n"
                    "            <fechaDesde>2026-03-01</fechaDesde>\r\n"
                    "            <fechaHasta>2026-03-31</fechaHasta>\r\n"
                    "         </rangoFechas>\r\n"
                    "         <puntoEmision>9</puntoEmision>\r\n"
                    "         <tipoComprobante>995</tipoComprobante>\r\n"
                    "         <nroPagina>3</nroPagina>\r\n"));
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{});

  // The last emitted waybill of point 9; point 4 has emitted none.
  Run(issuer, {.command = "U", .arg10 = "991", .arg11 = "9"});
  std::string line = Result(issuer);
  EXPECT_EQ(line, "5,995,9,20123456786,30500000003,20111111112,AB123CD,02/03/2026,EMI,5," +
                      Field(line, 10) + ",02/03/2026," + Field(line, 12) +
                      ",out/995_0009_00000005.jpg\r\n")
      << Errors(issuer);
  EXPECT_EQ(Read(issuer, kRequestFile),
            Request(issuer, "consultarUltimoRemitoEmitido",
                    "         <tipoComprobante>995</tipoComprobante>\r\n"
                    "         <puntoEmision>9</puntoEmision>\r\n"));
  EXPECT_EQ(Read(issuer, "out/995_0009_00000005.jpg").substr(1, 3), "PNG");
  Run(issuer, {.command = "U", .arg11 = "4"});
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexocae.csv")));
  EXPECT_EQ(Errors(issuer), "4010 - No se encontr\xA2 informaci\xA2n\r\n");
}

TEST_F(QueriesTest, TablesDumpWritesTheSevenFiles) {
  // A table whose answer is an error page is told and skipped; the others
  // are written, and the closing notice comes all the same.
  ASSERT_TRUE(sim().Fault({"--op", "consultarTiposEstado", "--kind", "http500"}));
  Run(issuer, {.command = "T", .silent = "N"});
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexorec_tiposestado.csv")));
  EXPECT_TRUE(Exists(PathOf(issuer, "out/vexorec_tiposcategoriareceptor.csv")));
  EXPECT_EQ(Errors(issuer), "ERROR INDETERMINADO TIPOS ESTADO... REVISAR XML RESPUESTA\r\n");
  EXPECT_EQ(Boxes(issuer),
            (std::vector<std::string>{
                "MSGBOX: ERROR INDETERMINADO TIPOS ESTADO... REVISAR XML RESPUESTA",
                "MSGBOX: SE HAN GENERADO ARCHIVOS VEXOREC_*.CSV CON EL CONTENIDO DE LAS TABLAS"}));

  // Run again, every file is written anew.
  Run(issuer, {.command = "T"});
  struct Table {
    const char* xml;
    const char* file;
    const char* operation;
  } tables[] = {
      {"gruposcarne", "gruposcarne", "consultarGruposCarne"},
      {"puntosemision", "puntosemision", "consultarPuntosEmision"},
      {"tiposcomprobante", "tiposcomprobante", "consultarTiposComprobante"},
      {"tiposcontingencia", "tiposcontingencia", "consultarTiposContingencia"},
      {"tiposestado", "tiposestado", "consultarTiposEstado"},
      {"categemisor", "tiposcategoriaemisor", "consultarTiposCategoriaEmisor"},
      {"categreceptor", "tiposcategoriareceptor", "consultarTiposCategoriaReceptor"},
  };
  for (const Table& t : tables) {
    std::string content = Read(issuer, std::string("out/vexorec_") + t.file + ".csv");
    EXPECT_NE(content, "") << t.file;
    // Every line is a code, a comma and a description.
    for (const std::string& line : Lines(content)) {
      EXPECT_EQ(line.back(), '\r') << t.file;
      EXPECT_NE(line.find(','), std::string::npos) << t.file;
    }
    EXPECT_EQ(Read(issuer, std::string("in/pedido_") + t.xml + "_20123456786.xml"),
              Request(issuer, t.operation, ""))
        << t.file;
    EXPECT_EQ(Read(issuer, std::string("in/respuesta_") + t.xml + "_20123456786.xml").back(),
              '\x1a');
  }
  EXPECT_EQ(Read(issuer, "out/vexorec_puntosemision.csv"), "1,Punto de emisi\xA2n 1\r\n");
  EXPECT_EQ(Read(issuer, "out/vexorec_tiposcomprobante.csv"),
            "995,Remito Electr\xA2nico C\xA0rnico\r\n");
  EXPECT_EQ(Read(issuer, "out/vexorec_tiposestado.csv"),
            CrLf({"ACE,Aceptado", "ACP,Aceptado Parcialmente", "ANU,Anulado", "BOR,Borrador",
                  "CAN,Cancelado", "DEN,Denegado", "EMI,Emitido", "NAC,No Aceptado",
                  "PAD,Pendiente de Autorizar por Depositario",
                  "PAT,Pendiente de Autorizar por Titular", "PEM,Pendiente de Emitir"}));
  // The closing notice is shown in silent mode too.
  EXPECT_EQ(Boxes(issuer),
            std::vector<std::string>{"MSGBOX: SE HAN GENERADO ARCHIVOS VEXOREC_*.CSV CON EL "
                                     "CONTENIDO DE LAS TABLAS"});
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));
}

TEST_F(QueriesTest, LookupsWriteTheirFiles) {
  struct Case {
    Call call;
    const char* file;  // "" for none
    const char* content;
    std::vector<std::string> boxes;
    const char* request;  // exchange file and body
    const char* operation;
    const char* body;
  } cases[] = {
      {{.command = "N", .arg9 = "10"},
       "out/vexorec_tiposcarne_10.csv",
       "10.1,Astas\r\n10.2,Huesos de cabeza\r\n10.3,Huesos de manos\r\n10.4,Huesos de maxilar\r\n"
       "10.5,Huesos de patas\r\n10.6,Machos de astas\r\n10.8,Otros huesos\r\n10.7,Pezu\xA4"
       "as\r\n",
       {"MSGBOX: SE HA GENERADO ARCHIVO VEXOREC_TIPOSCARNE_10.CSV CON EL CONTENIDO DE LA TABLA"},
       "in/pedido_tiposcarne_20123456786.xml",
       "consultarTiposCarne",
       "         <codGrupoCarne>10</codGrupoCarne>\r\n"},
      {{.command = "O", .arg9 = kIssuer},
       "out/vexorec_domicilios_20123456786.csv",
       "0,Domicilio fiscal\r\n1,Establecimiento 1\r\n",
       {},
       "in/pedido_domicilios_20123456786.xml",
       "consultarCodigosDomicilio",
       "         <cuitTitularDomicilio>20123456786</cuitTitularDomicilio>\r\n"},
      // A CUIT with no domiciles: an empty table leaves no file.
      {{.command = "O", .arg9 = kCarrier},
       "out/vexorec_domicilios_20111111112.csv",
       "",
       {},
       "in/pedido_domicilios_20123456786.xml",
       "consultarCodigosDomicilio",
       "         <cuitTitularDomicilio>20111111112</cuitTitularDomicilio>\r\n"},
      {{.command = "H", .arg9 = "30500000004"},
       "out/vexorec_receptores_30500000004.csv",
       "30500000004,RESULTADO,N\r\n",
       {},
       "in/pedido_consultar_receptores_20123456786.xml",
       "consultarReceptoresValidos",
       "         <arrayReceptores>\r\n"
       "            <receptores>\r\n"
       "               <cuitReceptor>30500000004</cuitReceptor>\r\n"
       "            </receptores>\r\n"
       "         </arrayReceptores>\r\n"},
  };
  for (const Case& c : cases) {
    Run(issuer, c.call);
    EXPECT_EQ(Read(issuer, c.file), c.content) << c.file;
    EXPECT_EQ(Exists(PathOf(issuer, c.file)), *c.content != '\0') << c.file;
    EXPECT_EQ(Boxes(issuer), c.boxes) << c.file;
    EXPECT_EQ(Read(issuer, c.request), Request(issuer, c.operation, c.body)) << c.file;
    EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt"))) << c.file;
    EXPECT_FALSE(Exists(PathOf(issuer, "out/vexocae.csv"))) << c.file;
  }
}

}  // namespace
}  // namespace e2e
