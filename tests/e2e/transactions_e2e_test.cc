// SPDX-License-Identifier: Apache-2.0
// The operations that change a waybill, through the real vexorec against
// afip-sim: the requests it sends, the result lines and images it leaves,
// and how service errors, faults, undetermined answers and rejections end.
#include "input/test_database.h"
#include "sim_fixture.h"

namespace e2e {
namespace {

// Both names carry the issuer's CUIT and hold for runs whose input folder is "in". The SQL test
// passes an empty folder and finds the request in the party's own folder instead, so it spells out
// that path.
constexpr char kRequestFile[] = "in/pedidorec_20123456786.xml";
constexpr char kResponseFile[] = "in/respuestarec_20123456786.xml";

// The header line of the ERP's CSV input (receiver type MI, one carrier).
std::string HeaderLine(const std::string& point, const std::string& holder,
                       const std::string& amount, const std::string& receiver = kReceiver) {
  // The spaces around the number plate and the date of 1 March are deliberate: GenerateBody()
  // expects the plate trimmed and the trip to start on 2 March, the test clock's day. The columns
  // left empty have no element in the request.
  return "1," + point + "," + holder + ",,MI,1," + receiver + ",0,1," + kCarrier +
         ",,20260301,120, AB123CD ,77,ENV," + amount + "\r\n";
}

// The generate request's own lines for HeaderLine() and one item. The test
// servers get an identifier made of the date, the seconds since midnight
// and the point of emission, and today's date as the trip's start.
std::string GenerateBody(const std::string& point, const std::string& holder,
                         const std::string& amount, const std::string& kilos = "1500.50") {
  // For point "5" the identifier is 260302, then 36000 (10:00:00), then 0005: 260302360000005. The
  // point may have at most four digits, since a longer one would wrap the unsigned subtraction and
  // std::string would throw. The 77 of the header line does not appear in the request.
  std::string body = "         <idReq>26030236000" + std::string(4 - point.size(), '0') + point +
                     "</idReq>\r\n"
                     "         <remito>\r\n"
                     "            <tipoComprobante>995</tipoComprobante>\r\n"
                     "            <tipoMovimiento>ENV</tipoMovimiento>\r\n"
                     "            <categoriaEmisor>1</categoriaEmisor>\r\n"
                     "            <puntoEmision>" +
                     point +
                     "</puntoEmision>\r\n"
                     "            <cuitTitularMercaderia>" +
                     holder +
                     "</cuitTitularMercaderia>\r\n"
                     "            <tipoReceptor>MI</tipoReceptor>\r\n"
                     "            <categoriaReceptor>1</categoriaReceptor>\r\n"
                     "            <cuitReceptor>30500000003</cuitReceptor>\r\n"
                     "            <codDomOrigen>0</codDomOrigen>\r\n"
                     "            <codDomDestino>1</codDomDestino>\r\n"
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
                     "                  <kilos>" +
                     kilos +
                     "</kilos>\r\n"
                     "               </mercaderia>\r\n"
                     "               <mercaderia>\r\n"
                     "                  <orden>2</orden>\r\n"
                     "                  <codTipoProd>2.1</codTipoProd>\r\n"
                     "                  <tropa>45</tropa>\r\n"
                     "                  <unidades>10</unidades>\r\n"
                     "               </mercaderia>\r\n"
                     "            </arrayMercaderias>\r\n";
  // A header amount of "0" is matched by an empty amount here: the element is then left out
  // altogether, and the caller names generarRemito as the operation instead of
  // generarRemitoImporte.
  if (!amount.empty()) body += "            <importeCot>" + amount + "</importeCot>\r\n";
  return body + "         </remito>\r\n";
}

// Tests that run the client as the holder add that party themselves; the others just name its CUIT
// in the input, which needs no folder or certificate of its own.
class TransactionsTest : public SimTest {
 protected:
  void SetUp() override { AddParty(issuer); }

  // Replaces both input files, so a test can call it again between runs. Just the header varies;
  // the items are fixed and must agree with the two that GenerateBody() spells out.
  void WriteInput(const std::string& header) {
    WriteFile(PathOf(issuer, "in/vexocabe.csv"), header);
    // An item's fields are product, troop, kilos and units. Each line leaves some empty, and the
    // kilos have spaces around them, so the request shows that empty fields are omitted and values
    // trimmed.
    WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,, 1500.50 ,\r\n2.1,45,,10\r\n");
  }
};

TEST_F(TransactionsTest, GenerateWithoutAndWithAmount) {
  // Without an amount the waybill waits for the holder of the goods.
  WriteInput(HeaderLine("5", kHolder, "0"));
  Run(issuer, {.command = "G"});
  // The nine fields are waybill code, point, number, authorization code, issue date, expiry,
  // state, result and image. While the state is PAT, the number, authorization code, both dates
  // and the image are empty.
  EXPECT_EQ(Result(issuer), "1,5,,,,,PAT,A,\r\n") << Errors(issuer);
  EXPECT_EQ(Read(issuer, kRequestFile),
            Request(issuer, "generarRemito", GenerateBody("5", kHolder, "")));
  // The client's copy of the answer has a line break between the tags and ends with 0x1A, so it is
  // checked by a fragment and its last byte, not as a whole.
  std::string response = Read(issuer, kResponseFile);
  EXPECT_NE(response.find("<generarRemitoReturn>\r\n<codRemito>1</codRemito>"), std::string::npos);
  EXPECT_EQ(response.back(), '\x1a');
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));

  // With an amount, and the issuer holding the goods: emitted at once.
  WriteInput(HeaderLine("8", kIssuer, " 150.50 "));
  Run(issuer, {.command = "G", .silent = "N"});
  std::string line = Result(issuer);
  // The authorization code and the expiry are the simulator's to choose, so they are read back
  // from the line itself (fields count from 0) and the comparison proves the rest. The image name
  // is made of the voucher type, the point in four digits and the waybill number in eight: 995,
  // 0008, 00000001.
  EXPECT_EQ(line, "2,8,1," + Field(line, 3) + ",02/03/2026," + Field(line, 5) +
                      ",EMI,A,out/995_0008_00000001.jpg\r\n")
      << Errors(issuer);
  // The line comparison above would accept an empty authorization code, because it compares that
  // field with itself; the length check closes that gap.
  EXPECT_EQ(Field(line, 3).size(), 14u);
  EXPECT_EQ(Read(issuer, kRequestFile),
            Request(issuer, "generarRemitoImporte", GenerateBody("8", kIssuer, "150.50")));
  EXPECT_EQ(Boxes(issuer),
            std::vector<std::string>{"MSGBOX: SE HA GENERADO Y EMITIDO EL REMITO N\u00ba 1\r\n"
                                     "PUNTO DE EMISION N\u00ba 8\r\nESTADO EMI\r\nRESULTADO A\r\n"
                                     "CODIGO REMITO: 2"});
  std::string image = Read(issuer, "out/995_0008_00000001.jpg");
  // The image is PNG data despite its .jpg name. The 0x1A checked next is added after the image's
  // own bytes, as the SQL test shows by comparing the file with the table.
  EXPECT_EQ(image.substr(0, 4), "\x89PNG");
  EXPECT_EQ(image.back(), '\x1a');
}

TEST_F(TransactionsTest, EmitSendsTheTripOfTheHeaderFile) {
  AddParty(holder);
  WriteInput(HeaderLine("6", kHolder, "0"));
  // These steps use ASSERT because the emission depends on them: waybill 1 must exist in state PAT
  // and its holder must have authorized it before the issuer can emit it.
  ASSERT_EQ(Run(issuer, {.command = "G"}).exit_code, 0);
  ASSERT_EQ(Result(issuer), "1,6,,,,,PAT,A,\r\n") << Errors(issuer);
  Run(holder, {.command = "A", .arg9 = "1"});
  ASSERT_EQ(Result(holder), "1,A\r\n") << Errors(holder);

  // The trip of the header file's first line goes with the emission, its
  // date as read and its number plate trimmed.
  WriteFile(PathOf(issuer, "in/vexocabe.csv"),
            "1,6,30712345671,,MI,1,30500000003,0,1,20111111112,20123456786,20260305,300, "
            "XY987ZW ,77,ENV,0\r\n"
            "1,9,30712345671,,MI,1,30500000003,0,1,20111111112,,20260309,900,ZZ999ZZ,78,ENV,0\r\n");
  Run(issuer, {.command = "E", .arg9 = "1", .silent = "N"});
  std::string line = Result(issuer);
  // An emission's line has eight fields in another order than a generation's: code, voucher type,
  // number, authorization code, issue date, expiry, image, result. There is no point of emission,
  // so the image name has the waybill code in ten digits where a generation puts the point in
  // four.
  EXPECT_EQ(line, "1,995,1," + Field(line, 3) + ",02/03/2026," + Field(line, 5) +
                      ",out/995_0000000001_00000001.jpg,A\r\n")
      << Errors(issuer);
  // Unlike a generation, the emission sends the file's own date, 20260305 as 2026-03-05. The
  // driver's element appears because that column is filled this time. The second header line
  // differs in date, distance and plate, so reading the wrong line would show here.
  EXPECT_EQ(Read(issuer, kRequestFile),
            Request(issuer, "emitirRemito",
                    "         <codRemito>1</codRemito>\r\n"
                    "            <viaje>\r\n"
                    "               <cuitTransportista>20111111112</cuitTransportista>\r\n"
                    "               <cuitConductor>20123456786</cuitConductor>\r\n"
                    "               <fechaInicioViaje>2026-03-05</fechaInicioViaje>\r\n"
                    "               <distanciaKm>300</distanciaKm>\r\n"
                    "               <vehiculo>\r\n"
                    "                  <dominioVehiculo>XY987ZW</dominioVehiculo>\r\n"
                    "               </vehiculo>\r\n"
                    "            </viaje>\r\n"));
  EXPECT_EQ(Boxes(issuer),
            std::vector<std::string>{
                "MSGBOX: SE HA EMITIDO EL REMITO N\u00a7: 1;RESULTADO: APROBADO;CODIGO REMITO: 1"});
  EXPECT_EQ(Read(issuer, "out/995_0000000001_00000001.jpg").substr(1, 3), "PNG");
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));
}

// Each way an operation can end without an answer to evaluate: its boxes
// (when not silent) and error lines, and no result line.
TEST_F(TransactionsTest, FailuresLeaveTheirLinesAndNoResult) {
  // The expected boxes are UTF-8 and the error lines are raw bytes, so one character is written in
  // two ways: byte 0xA2 in the file is U+00A2 in the box. An empty list of boxes means that the
  // run must show none.
  struct Case {
    const char* name;
    std::vector<std::string> fault;  // afip-sim fault arguments; empty for none
    Call call;
    const char* receiver;
    std::vector<std::string> boxes;
    std::string errors;
    std::string response;  // start of the response file
  } cases[] = {
      {"two service errors",
       {"--op", "generarRemito", "--kind", "errors", "--codes", "170,2201"},
       {.command = "G", .silent = "N"},
       kReceiver,
       {"MSGBOX: ERROR : 170\r\nOperaci\u00a2n no permitida",
        "MSGBOX: ERROR : 2201\r\nNo es un autorizador valido para este remito"},
       "170 - Operaci\xA2n no permitida\r\n2201 - No es un autorizador valido para este remito\r\n",
       "<?xml"},
      {"two service errors, silent",
       {"--op", "generarRemito", "--kind", "errors", "--codes", "170,2201"},
       {.command = "G"},
       kReceiver,
       {},
       "170 - Operaci\xA2n no permitida\r\n2201 - No es un autorizador valido para este remito\r\n",
       "<?xml"},
      {"SOAP fault",
       {"--op", "emitirRemito", "--kind", "soapfault"},
       {.command = "E", .arg9 = "1", .silent = "N"},
       kReceiver,
       {"MSGBOX: ERROR : S:Server\r\nError interno del servicio"},
       "S:Server - Error interno del servicio\r\n",
       "<?xml"},
      {"HTML page",
       {"--op", "emitirRemito", "--kind", "http500"},
       {.command = "E", .arg9 = "1", .silent = "N"},
       kReceiver,
       {"MSGBOX: ERROR INDETERMINADO EMITIR REMITO... REVISAR XML RESPUESTA"},
       "ERROR INDETERMINADO EMITIR REMITO... REVISAR XML RESPUESTA\r\n",
       "<html>\r\n<head>\r\n<title>500 Internal Server Error</title>"},
      {"empty body",
       {"--op", "generarRemito", "--kind", "empty"},
       {.command = "G", .silent = "N"},
       kReceiver,
       {"MSGBOX: Error;Respuesta VACIA", "MSGBOX: ERROR INDETERMINADO... REVISAR XML RESPUESTA"},
       "RESPUESTA XML MAL FORMADA... REVISAR in/respuestarec_20123456786.xml\r\n",
       "\x1a"},
      {"rejection",
       {},
       {.command = "G", .silent = "N"},
       "30500000004",
       {"MSGBOX: ERROR : 1005\r\nEl CUIT del receptor no es v\u00a0lido"},
       "1005 - El CUIT del receptor no es v\xA0lido\r\n",
       "<?xml"},
  };
  // The cases share one simulator and one folder, so their order matters: the last one arms no
  // fault and expects the simulator's own refusal of the receiver, which requires the earlier
  // faults to be spent by then.
  for (const Case& c : cases) {
    WriteInput(HeaderLine("5", kHolder, "0", c.receiver));
    if (!c.fault.empty()) {
      ASSERT_TRUE(sim().Fault(c.fault)) << c.name;
    }
    Run(issuer, c.call);
    EXPECT_EQ(Boxes(issuer), c.boxes) << c.name;
    EXPECT_EQ(Errors(issuer), c.errors) << c.name;
    // No case may create the result file, not even those where the service answered with
    // well-formed XML.
    EXPECT_FALSE(Exists(PathOf(issuer, "out/vexocae.csv"))) << c.name;
    std::string response = Read(issuer, kResponseFile);
    // Just the start is compared, since the rest of the body is the simulator's. For the empty
    // body the expected start is the 0x1A itself, the file's whole expected content.
    EXPECT_EQ(response.substr(0, c.response.size()), c.response) << c.name;
    EXPECT_EQ(response.back(), '\x1a') << c.name;
  }
}

// The same with the waybill input in MariaDB: generate and emit record
// their row in the result table, the QR image's bytes intact.
TEST_F(TransactionsTest, SqlSourceRecordsTheResultRow) {
  std::optional<vexorec::TestDbFacts> facts = vexorec::FindTestDatabase();
  if (!facts) GTEST_SKIP() << vexorec::kNoTestDatabase;
  vexorec::ScratchDatabase db(*facts, "e2e_result_row");
  ASSERT_TRUE(db.ok()) << db.error();
  // The rows are untidy on purpose, yet must give the same request as the CSV input: 'mi', 'env'
  // and 'ab123cd' go out in capitals, the amount loses its space, and 119.6 km becomes 120. The
  // kilos differ from the CSV's: 1500.6 is sent as 1501.
  ASSERT_TRUE(db.Run({
      "CREATE TABLE vexocabe (CATEMISOR INT, PROEMISION INT, CUITTITULAR BIGINT, CUITDEPOSIT "
      "BIGINT, TIPORECEPTOR VARCHAR(10), CARACRECEPTOR INT, CUITRECEPTOR BIGINT, CODDOMORIGEN "
      "INT, CODDOMDESTINO INT, CUITTRANSPORTISTA BIGINT, CUITCONDUCTOR BIGINT, FECHAINIVIAJE "
      "CHAR(8), DISTANCIA DOUBLE, PATENTE VARCHAR(20), IDUNICO DECIMAL(15,0), TIPOMOVIM "
      "VARCHAR(5), IMPORTE VARCHAR(20))",
      "CREATE TABLE vexoitem (id INT AUTO_INCREMENT PRIMARY KEY, CODPRODUCTO VARCHAR(10), TROPA "
      "INT, KILOS DECIMAL(10,2), UNIDADES INT)",
      "CREATE TABLE vexocae (nroreg INT, codremito VARCHAR(20), puntoemision VARCHAR(10), "
      "nroremito VARCHAR(20), codautorizacion VARCHAR(20), fechaemision VARCHAR(20), "
      "fechavencimiento VARCHAR(20), estado VARCHAR(10), resultado VARCHAR(5), qr LONGBLOB)",
      "INSERT INTO vexocabe VALUES (1, 8, 20123456786, NULL, 'mi', 1, 30500000003, 0, 1, "
      "20111111112, NULL, '20260301', 119.6, 'ab123cd', 77, 'env', ' 150.50')",
      "INSERT INTO vexoitem (CODPRODUCTO, TROPA, KILOS, UNIDADES) VALUES ('1.1', NULL, 1500.6, "
      "NULL), ('2.1', 45, NULL, 10)",
  })) << db.error();
  // The file gives the server and the user; the scratch database's name is passed in the call.
  WriteFile(PathOf(issuer, "vexorec.ini"),
            "[CONEXION]\r\nIP=" + facts->host + "\r\nPUERTO=" + facts->port +
                "\r\nUSUARIO=" + facts->user + "\r\nPASSWORD=" + facts->password + "\r\n");
  // The order matters to the reader below, which takes columns 0 to 8 as texts and column 9 as the
  // image.
  const std::string columns =
      "SELECT nroreg, codremito, puntoemision, nroremito, codautorizacion, fechaemision, "
      "fechavencimiento, estado, resultado, qr FROM vexocae";
  // The result row as texts, and its image.
  auto row = [&](std::string* qr) {
    // Values of all rows go into one list, so comparing it with nine values also proves that the
    // table holds exactly one row. NULL becomes the text "NULL", which keeps it apart from an
    // empty string.
    vexorec::OdbcRows rows = db.Query(columns);
    std::vector<std::string> values;
    for (size_t r = 0; r < rows.size(); ++r) {
      for (int c = 0; c < 9; ++c) values.push_back(rows.At(r, c).value_or("NULL"));
      *qr = rows.At(r, 9).value_or("NULL");
    }
    return values;
  };
  const Call sql{.source = "Q", .database = db.name(), .in = ""};

  // Generated and emitted at once (the issuer holds the goods).
  Call generate = sql;
  generate.command = "G";
  Run(issuer, generate);
  std::string line = Result(issuer);
  const std::string code_aut = Field(line, 3), expiry = Field(line, 5);
  EXPECT_EQ(line,
            "1,8,1," + code_aut + ",02/03/2026," + expiry + ",EMI,A,out/995_0008_00000001.jpg\r\n")
      << Errors(issuer);
  EXPECT_EQ(Read(issuer, "pedidorec_20123456786.xml"),
            Request(issuer, "generarRemitoImporte", GenerateBody("8", kIssuer, "150.50", "1501")));
  std::string qr;
  // The row must repeat the authorization code and expiry of the result line, which ties the table
  // to the file although neither value is known beforehand.
  EXPECT_EQ(row(&qr), (std::vector<std::string>{"1", "1", "8", "1", code_aut, "02/03/2026", expiry,
                                                "EMI", "A"}));
  std::string image = Read(issuer, "out/995_0008_00000001.jpg");
  ASSERT_GT(image.size(), 100u);
  // The table holds the image without the 0x1A that ends the file. The size check before it keeps
  // two nearly empty images from passing as equal.
  EXPECT_EQ(qr + "\x1a", image);

  // Generated for another holder, authorized, then emitted: the emission
  // replaces the row (it has no point of emission).
  AddParty(holder);
  // The amount stays at 150.50, so this run also shows that an amount does not get a waybill
  // emitted at once when another party holds the goods: it ends in PAT.
  ASSERT_TRUE(db.Run({"UPDATE vexocabe SET PROEMISION = 9, CUITTITULAR = 30712345671"}));
  Run(issuer, generate);
  ASSERT_EQ(Result(issuer), "2,9,,,,,PAT,A,\r\n") << Errors(issuer);
  // A generation that is still pending stores empty strings, image included, where the emission
  // and the modification below leave NULL in the columns they have no value for.
  EXPECT_EQ(row(&qr), (std::vector<std::string>{"1", "2", "9", "", "", "", "", "PAT", "A"}));
  EXPECT_EQ(qr, "");
  Run(holder, {.command = "A", .arg9 = "2"});
  ASSERT_EQ(Result(holder), "2,A\r\n") << Errors(holder);
  Call emit = sql;
  emit.command = "E";
  emit.arg9 = "2";
  Run(issuer, emit);
  line = Result(issuer);
  EXPECT_EQ(line, "2,995,1," + Field(line, 3) + ",02/03/2026," + Field(line, 5) +
                      ",out/995_0000000002_00000001.jpg,A\r\n")
      << Errors(issuer);
  // The row has the state EMI, which the emission's result line does not carry. Here the code is 2
  // and the number 1, so a mix-up of the two would show in the row and in the image name.
  EXPECT_EQ(row(&qr), (std::vector<std::string>{"1", "2", "NULL", "1", Field(line, 3), "02/03/2026",
                                                Field(line, 5), "EMI", "A"}));
  EXPECT_EQ(qr + "\x1a", Read(issuer, "out/995_0000000002_00000001.jpg"));

  // A new trip for the emitted waybill, from the header table: its row
  // holds the waybill code and AFIP's result.
  ASSERT_TRUE(db.Run({"UPDATE vexocabe SET CUITTRANSPORTISTA = 30500000003, PATENTE = 'zz999zz'"}));
  Call modify = sql;
  modify.command = "M";
  modify.arg9 = "2";
  Run(issuer, modify);
  EXPECT_EQ(Result(issuer), "2,A\r\n") << Errors(issuer);
  // The number, authorization code, dates and state of the emission are gone: the modification
  // puts a new row in place of the old one instead of updating its columns.
  EXPECT_EQ(row(&qr), (std::vector<std::string>{"1", "2", "NULL", "NULL", "NULL", "NULL", "NULL",
                                                "NULL", "A"}));
}

}  // namespace
}  // namespace e2e
