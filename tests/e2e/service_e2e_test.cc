// SPDX-License-Identifier: Apache-2.0
// The rest of AFIP's service through the real vexorec against afip-sim: a
// waybill to a receiver outside AFIP's registry, a waybill's history of
// states, the query with the declared amount, the provinces table and the
// health check, compared byte for byte (texts in the run's code page 437).
#include <cstdio>

#include "input/test_database.h"
#include "sim_fixture.h"

namespace e2e {
namespace {

// Drives whole runs of the program and compares what they leave behind. A test puts the input in
// the party's folder, as CSV files or as MariaDB tables plus an ini file, starts a run with a
// one-letter command, then reads back the result line, the error text, the message boxes and the
// XML request kept on disk. The party's folder and the simulator carry state from one run to the
// next, so order matters within a test: the waybill generated first is the code 1 that later
// commands ask for, and a failing run must not leave the previous run's result behind.
constexpr char kRequestFile[] = "in/pedidorec_20123456786.xml";

// The receiver outside the registry: header positions 18 to 24.
constexpr char kUnregisteredReceiver[] = "28765432,Juan Perez,Av. San Martin,1234,B1900,La Plata,1";

// Writes the two CSV files of a waybill and runs the generation, so that a test names just what
// varies: the point, the amount and the holder. SetUp registers the issuer alone; a test that runs
// as the holder has to add that party first.
class ServiceTest : public SimTest {
 protected:
  void SetUp() override { AddParty(issuer); }

  // A waybill of `holder`'s goods (the issuer's own are emitted at once)
  // from point `point` to the receiver outside the registry, with `amount`.
  void GenerateUnregistered(const std::string& point, const std::string& amount,
                            const std::string& holder = kIssuer) {
    // One record of 24 positions, in the same order as the columns of the SQL test's vexocabe
    // table, so a position added or dropped here shifts the receiver. The amount is position 17.
    // The trip date is 1 March, a day before the run's date, and the request is expected to carry
    // 2026-03-02 instead.
    WriteFile(PathOf(issuer, "in/vexocabe.csv"),
              "1," + point + "," + holder + ",,MI,,,0,,20111111112,,20260301,120,AB123CD,1,ENV," +
                  amount + "," + kUnregisteredReceiver + "\r\n");
    // Product 1.1 and 1500 kilos; the empty second and fourth positions must leave no element in
    // the request's mercaderia.
    WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,,1500,\r\n");
    // Silent mode is turned off so that the box reporting the generation can be compared.
    Run(issuer, {.command = "G", .silent = "N"});
  }
};

// The waybill goes by document, name and address, and is reported as every
// generation is: result line, QR image, box.
TEST_F(ServiceTest, GenerationToAReceiverOutsideTheRegistry) {
  // An amount of "0" counts as none: the request must be the plain operation, without importeCot.
  GenerateUnregistered("7", "0");
  const std::string line = Result(issuer);
  ASSERT_NE(line, "") << Errors(issuer);
  // Fields 3 and 5 are copied from the line itself, so their values are not pinned while the rest
  // must match exactly. Fields count from 0: 6 is the state (EMI) and 7 the result (A).
  EXPECT_EQ(line, "1,7,1," + Field(line, 3) + ",02/03/2026," + Field(line, 5) +
                      ",EMI,A,out/995_0007_00000001.jpg\r\n");
  // A PNG file starts with the byte 0x89 and then the letters PNG, hence the offset of 1. The
  // content is PNG although the name ends in .jpg.
  EXPECT_EQ(Read(issuer, "out/995_0007_00000001.jpg").substr(1, 3), "PNG");
  // Comparing whole vectors also proves that there was exactly one box. The ordinal sign is
  // written as a Unicode character here, unlike the raw code page bytes expected in the output
  // files.
  EXPECT_EQ(Boxes(issuer),
            std::vector<std::string>{"MSGBOX: SE HA GENERADO Y EMITIDO EL REMITO N\u00ba 1\r\n"
                                     "PUNTO DE EMISION N\u00ba 7\r\nESTADO EMI\r\nRESULTADO A\r\n"
                                     "CODIGO REMITO: 1"});
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));
  // The body is compared whole, so an extra, missing or reordered element fails. Empty header
  // positions, such as the fourth and the eleventh, must leave no element, while the 0 in position
  // 8 is sent as codDomOrigen.
  EXPECT_EQ(Read(issuer, kRequestFile),
            Request(issuer, "generarRemitoRecNoCateg",
                    "         <idReq>260302360000007</idReq>\r\n"
                    "         <remito>\r\n"
                    "            <tipoMovimiento>ENV</tipoMovimiento>\r\n"
                    "            <categoriaEmisor>1</categoriaEmisor>\r\n"
                    "            <puntoEmision>7</puntoEmision>\r\n"
                    "            <cuitTitularMercaderia>20123456786</cuitTitularMercaderia>\r\n"
                    "            <codDomOrigen>0</codDomOrigen>\r\n"
                    "            <tipoReceptor>MI</tipoReceptor>\r\n"
                    "            <documentoReceptor>28765432</documentoReceptor>\r\n"
                    "            <denomReceptor>Juan Perez</denomReceptor>\r\n"
                    "            <domDestinoCalle>Av. San Martin</domDestinoCalle>\r\n"
                    "            <domDestinoNumero>1234</domDestinoNumero>\r\n"
                    "            <domDestinoCp>B1900</domDestinoCp>\r\n"
                    "            <domDestinoLoc>La Plata</domDestinoLoc>\r\n"
                    "            <domDestinoIdPcia>1</domDestinoIdPcia>\r\n"
                    "            <viaje>\r\n"
                    "               <cuitTransportista>20111111112</cuitTransportista>\r\n"
                    "               <fechaInicioViaje>2026-03-02</fechaInicioViaje>\r\n"
                    "               <distanciaKm>120</distanciaKm>\r\n"
                    "               <vehiculo>\r\n"
                    "                  <dominioVehiculo>AB123CD</dominioVehiculo>\r\n"
                    "               </vehiculo>\r\n"
                    "            </viaje>\r\n"
                    "            <arrayMercaderias>\r\n"
                    "               <mercaderia>\r\n"
                    "                  <orden>1</orden>\r\n"
                    "                  <codTipoProd>1.1</codTipoProd>\r\n"
                    "                  <kilos>1500</kilos>\r\n"
                    "               </mercaderia>\r\n"
                    "            </arrayMercaderias>\r\n"
                    "         </remito>\r\n"));

  // With an amount: the amount variant, the same report.
  now = "2026-03-02 10:00:01.000";
  // Point, amount and clock are what differ from the first generation; the input is otherwise the
  // same, so the change of operation comes from the amount.
  GenerateUnregistered("8", "2500.75");
  EXPECT_EQ(Field(Result(issuer), 7), "A") << Errors(issuer);
  const std::string request = Read(issuer, kRequestFile);
  EXPECT_NE(request.find("<rem:generarRemitoRecNoCategImporteRequest>"), std::string::npos);
  // The surrounding lines are part of the searched text because the position matters: importeCot
  // goes after the goods and is the last element of remito.
  EXPECT_NE(request.find("            </arrayMercaderias>\r\n"
                         "            <importeCot>2500.75</importeCot>\r\n"
                         "         </remito>\r\n"),
            std::string::npos);
}

// From MariaDB: the header table's seven receiver columns send the same
// waybill, and its row of the result table is recorded as every
// generation's, the QR image's bytes intact.
TEST_F(ServiceTest, GenerationToAReceiverOutsideTheRegistryFromSql) {
  std::optional<vexorec::TestDbFacts> facts = vexorec::FindTestDatabase();
  if (!facts) GTEST_SKIP() << vexorec::kNoTestDatabase;
  vexorec::ScratchDatabase db(*facts, "e2e_unregistered_receiver");
  ASSERT_TRUE(db.ok()) << db.error();
  // The header columns follow the CSV positions. The row differs from the CSV on purpose in a few
  // values: the name has spaces around it, the postal code is in lower case, and the receiver's
  // CUIT is 0 rather than empty.
  ASSERT_TRUE(db.Run({
      "CREATE TABLE vexocabe (CATEMISOR INT, PROEMISION INT, CUITTITULAR BIGINT, CUITDEPOSIT "
      "BIGINT, TIPORECEPTOR VARCHAR(10), CARACRECEPTOR INT, CUITRECEPTOR BIGINT, CODDOMORIGEN "
      "INT, CODDOMDESTINO INT, CUITTRANSPORTISTA BIGINT, CUITCONDUCTOR BIGINT, FECHAINIVIAJE "
      "CHAR(8), DISTANCIA DOUBLE, PATENTE VARCHAR(20), IDUNICO DECIMAL(15,0), TIPOMOVIM "
      "VARCHAR(5), IMPORTE VARCHAR(20), DOCRECEPTOR BIGINT, DENOMRECEPTOR VARCHAR(160), "
      "CALLEDESTINO VARCHAR(40), NRODESTINO VARCHAR(30), CPDESTINO VARCHAR(10), LOCDESTINO "
      "VARCHAR(60), PCIADESTINO INT)",
      "CREATE TABLE vexoitem (CODPRODUCTO VARCHAR(10), TROPA INT, KILOS DECIMAL(10,2), UNIDADES "
      "INT)",
      "CREATE TABLE vexocae (nroreg INT, codremito VARCHAR(20), puntoemision VARCHAR(10), "
      "nroremito VARCHAR(20), codautorizacion VARCHAR(20), fechaemision VARCHAR(20), "
      "fechavencimiento VARCHAR(20), estado VARCHAR(10), resultado VARCHAR(5), qr LONGBLOB)",
      "INSERT INTO vexocabe VALUES (1, 7, 20123456786, NULL, 'MI', NULL, 0, 0, NULL, "
      "20111111112, NULL, '20260301', 120, 'AB123CD', 1, 'ENV', '0', 28765432, ' Juan Perez ', "
      "'Av. San Martin', '1234', 'b1900', 'La Plata', 1)",
      "INSERT INTO vexoitem VALUES ('1.1', NULL, 1500, NULL)",
  })) << db.error();
  // The run finds the server through this file in its working folder, so it has to be written
  // before the run starts.
  WriteFile(PathOf(issuer, "vexorec.ini"),
            "[CONEXION]\r\nIP=" + facts->host + "\r\nPUERTO=" + facts->port +
                "\r\nUSUARIO=" + facts->user + "\r\nPASSWORD=" + facts->password + "\r\n");
  // With an empty input folder the request is kept in the working folder itself, which is why it
  // is read below without the "in/" prefix.
  Run(issuer, {.command = "G", .source = "Q", .database = db.name(), .in = ""});
  const std::string line = Result(issuer);
  ASSERT_NE(line, "") << Errors(issuer);
  EXPECT_EQ(line, "1,7,1," + Field(line, 3) + ",02/03/2026," + Field(line, 5) +
                      ",EMI,A,out/995_0007_00000001.jpg\r\n");
  const std::string request = Read(issuer, "pedidorec_20123456786.xml");
  EXPECT_NE(request.find("<rem:generarRemitoRecNoCategRequest>"), std::string::npos);
  // The stored ' Juan Perez ' must arrive trimmed and 'b1900' in upper case, giving the same
  // elements as the CSV waybill.
  EXPECT_NE(request.find("            <documentoReceptor>28765432</documentoReceptor>\r\n"
                         "            <denomReceptor>Juan Perez</denomReceptor>\r\n"
                         "            <domDestinoCalle>Av. San Martin</domDestinoCalle>\r\n"
                         "            <domDestinoNumero>1234</domDestinoNumero>\r\n"
                         "            <domDestinoCp>B1900</domDestinoCp>\r\n"
                         "            <domDestinoLoc>La Plata</domDestinoLoc>\r\n"
                         "            <domDestinoIdPcia>1</domDestinoIdPcia>\r\n"),
            std::string::npos)
      << request;
  vexorec::OdbcRows rows = db.Query(
      "SELECT nroreg, codremito, puntoemision, nroremito, codautorizacion, fechaemision, "
      "fechavencimiento, estado, resultado, qr FROM vexocae");
  // Stops the test unless there is exactly one row, since the reads below take row 0.
  ASSERT_EQ(rows.size(), 1u);
  std::vector<std::string> values;
  // Reads the nine text columns; the image in column 9 is compared apart. A NULL shows up as the
  // word NULL, so it cannot pass for an empty text.
  for (int c = 0; c < 9; ++c) values.push_back(rows.At(0, c).value_or("NULL"));
  EXPECT_EQ(values, (std::vector<std::string>{"1", "1", "7", "1", Field(line, 3), "02/03/2026",
                                              Field(line, 5), "EMI", "A"}));
  // The image file ends with one byte 0x1A that the column does not hold, so it is added before
  // comparing.
  EXPECT_EQ(rows.At(0, 9).value_or("NULL") + "\x1a", Read(issuer, "out/995_0007_00000001.jpg"));
}

// The history of a waybill that went from the holder's authorization to
// its emission: one line per state with who made it, by code or by the
// request id it was generated with.
TEST_F(ServiceTest, HistoryOfAWaybill) {
  AddParty(holder);
  // With the goods belonging to another party the waybill is not emitted at once: it stays in
  // state PAT until the holder authorizes it and the issuer emits it. Those three runs, in this
  // order, make the three lines of the history.
  GenerateUnregistered("7", "0", kHolder);
  ASSERT_EQ(Field(Result(issuer), 6), "PAT") << Errors(issuer);
  Run(holder, {.command = "A", .arg9 = "1"});
  ASSERT_EQ(Result(holder), "1,A\r\n") << Errors(holder);
  Run(issuer, {.command = "E", .arg9 = "1"});
  ASSERT_EQ(Field(Result(issuer), 7), "A") << Errors(issuer);

  // The middle line carries the holder's CUIT because the holder's authorization made that state;
  // the other two are the issuer's.
  const std::string history =
      CrLf({"PAT,02/03/2026,20123456786,issuer", "PEM,02/03/2026,30712345671,holder",
            "EMI,02/03/2026,20123456786,issuer"});
  Run(issuer, {.command = "S", .arg9 = "1", .silent = "N"});
  EXPECT_EQ(Result(issuer), history) << Errors(issuer);
  EXPECT_EQ(Boxes(issuer),
            std::vector<std::string>{"MSGBOX: REMITO COD. 1\r\nCANTIDAD DE ESTADOS: 3"});
  EXPECT_EQ(Read(issuer, kRequestFile),
            Request(issuer, "consultarEstadosRemito", "         <codRemito>1</codRemito>\r\n"));
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));
  // The holder sees the same history.
  Run(holder, {.command = "s", .arg9 = "1"});
  // The command letter was given in lower case, so it must be accepted like the upper case one.
  EXPECT_EQ(Result(holder), history) << Errors(holder);

  // Position 9 is left out and position 10 gives the request id. It is the id that a generation
  // from point 7 sends in the first test, so the two texts have to change together.
  Run(issuer, {.command = "S", .arg10 = "260302360000007"});
  EXPECT_EQ(Result(issuer), history) << Errors(issuer);
  EXPECT_EQ(Read(issuer, kRequestFile), Request(issuer, "consultarEstadosRemito",
                                                "         <idReq>260302360000007</idReq>\r\n"));

  // A code AFIP does not know, or refuses to tell this CUIT about.
  Run(issuer, {.command = "S", .arg9 = "99"});
  // The run before left a history, so an empty result also shows that the old one was cleared.
  EXPECT_EQ(Result(issuer), "");
  // 0xA2 is the accented o in code page 437. A hex escape takes in any hex digits that follow it,
  // so a letter from a to f right after one would need a split literal.
  EXPECT_EQ(Errors(issuer), "4010 - No se encontr\xA2 informaci\xA2n\r\n");
}

// The query with the amount: the query's line and image, and the amount.
TEST_F(ServiceTest, QueryWithTheAmount) {
  GenerateUnregistered("8", "2500.75");
  ASSERT_EQ(Field(Result(issuer), 7), "A") << Errors(issuer);
  // The plain query runs first because its line is the base that the query with the amount is
  // compared with.
  Run(issuer, {.command = "C", .arg9 = "1"});
  const std::string query = Result(issuer);
  ASSERT_NE(query, "") << Errors(issuer);
  Run(issuer, {.command = "V", .arg9 = "1", .silent = "N"});
  // Drops the final CR LF, adds the amount as one more field and ends the line again. The check
  // for an empty query above keeps the size minus 2 from wrapping around.
  EXPECT_EQ(Result(issuer), query.substr(0, query.size() - 2) + ",2500.75\r\n") << Errors(issuer);
  EXPECT_EQ(Field(Result(issuer), 4), "");  // no receiver CUIT
  // The image's name holds the point in four digits and the waybill's number in eight: point 8 and
  // number 1 give 0008_00000001.
  EXPECT_EQ(Read(issuer, "out/995_0008_00000001.jpg").substr(1, 3), "PNG");
  // Ends the test here if there is no box, as the next line reads the first one.
  ASSERT_EQ(Boxes(issuer).size(), 1u);
  EXPECT_NE(Boxes(issuer)[0].find("\r\nIMPORTE 2500.75"), std::string::npos) << Boxes(issuer)[0];
  EXPECT_EQ(Read(issuer, kRequestFile),
            Request(issuer, "consultarRemitoImporte", "         <codRemito>1</codRemito>\r\n"));

  // X1 is not a number, so the run must answer with an error line about position 10 and no result.
  Run(issuer, {.command = "V", .arg10 = "X1"});
  EXPECT_EQ(Errors(issuer), "POSICION 10 INVALIDA. ID REQ DEL REMITO: UN NUMERO\r\n");
  EXPECT_EQ(Result(issuer), "");
}

TEST_F(ServiceTest, ProvincesTable) {
  Run(issuer, {.command = "P"});
  const std::string table = Read(issuer, "out/vexorec_provincias.csv");
  // There are 24 lines although the codes start at 0 and code 24 is among them, so the count is
  // not the last code plus one.
  EXPECT_EQ(Lines(table).size(), 24u);
  // Searching backwards from position 0 can match just at the start, so this checks how the table
  // begins.
  EXPECT_EQ(table.rfind("0,Ciudad Aut\xA2noma de Buenos Aires\r\n1,Buenos Aires\r\n", 0), 0u)
      << table;
  // The leading CR LF ties the code to the start of a line.
  EXPECT_NE(table.find("\r\n24,Tierra del Fuego\r\n"), std::string::npos);
  // The box of a table, in silent mode too.
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{"MSGBOX: SE HA GENERADO ARCHIVO "
                                                    "VEXOREC_PROVINCIAS.CSV CON EL CONTENIDO DE "
                                                    "LA TABLA"});
  EXPECT_EQ(Read(issuer, "in/pedido_provincias_20123456786.xml"),
            Request(issuer, "consultarProvincias", ""));
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexocae.csv")));
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));

  // An answer without the table: no file, its line.
  ASSERT_TRUE(sim().Fault({"--op", "consultarProvincias", "--kind", "http500"}));
  Run(issuer, {.command = "P"});
  // The successful run above wrote this file, so the failed one must also have removed it.
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexorec_provincias.csv")));
  EXPECT_EQ(Errors(issuer), "ERROR INDETERMINADO PROVINCIAS... REVISAR XML RESPUESTA\r\n");
}

// The health check logs in nowhere: it answers with no certificate at all,
// and sends the operation's empty message.
TEST_F(ServiceTest, HealthCheckNeedsNoCertificate) {
  // The wrong password would stop a run that had to open the certificate, so a good answer here
  // shows that it was not needed.
  Run(issuer, {.command = "W", .silent = "N", .password = "wrong"});
  EXPECT_EQ(Result(issuer), "OK,OK,OK\r\n") << Errors(issuer);
  EXPECT_EQ(Boxes(issuer),
            std::vector<std::string>{"MSGBOX: SERVIDOR DE APLICACIONES: OK\r\nSERVIDOR DE "
                                     "AUTENTICACION: OK\r\nSERVIDOR DE BASE DE DATOS: OK"});
  EXPECT_EQ(Read(issuer, "in/pedido_dummy.xml"),
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
            "   <soapenv:Header/>\r\n   <soapenv:Body/>\r\n</soapenv:Envelope>\r\n");
  // No ticket file means that no login was stored by the run.
  EXPECT_FALSE(Exists(PathOf(issuer, kTicketFile)));

  // Goes one step further than the wrong password: the certificate file itself is gone.
  std::remove(PathOf(issuer, "cert.pfx").c_str());
  Run(issuer, {.command = "W"});
  EXPECT_EQ(Result(issuer), "OK,OK,OK\r\n") << Errors(issuer);
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));

  // The fault is set for this operation before the run, and the OK line of the previous run must
  // not survive it.
  ASSERT_TRUE(sim().Fault({"--op", "dummy", "--kind", "http500"}));
  Run(issuer, {.command = "W"});
  EXPECT_EQ(Result(issuer), "");
  EXPECT_EQ(Errors(issuer), "ERROR INDETERMINADO ESTADO DEL SERVICIO... REVISAR XML RESPUESTA\r\n");
}

}  // namespace
}  // namespace e2e
