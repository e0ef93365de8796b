// SPDX-License-Identifier: Apache-2.0
// Changes on the road and the listings of the other parties, through the
// real vexorec against afip-sim: a new trip that a later query shows, a
// contingency with its observation file, the receiver's and the holder's
// listings across pages, and positions refused with nothing sent.
#include <cstdio>

#include "sim_fixture.h"

namespace e2e {
namespace {

// Fixture for tests that play several parties against one simulator. The issuer is there from
// SetUp; a test adds the holder or receiver itself before running as that party. Generate leaves
// its input files in the issuer's folder, and later runs in the same test build on the waybills it
// created.
class RoadTest : public SimTest {
 protected:
  // Two rows a page make five waybills span three pages. ListingLine's page arithmetic and the
  // page 3 expected in the listing requests depend on this value.
  RoadTest() : SimTest({"--page-size", "2"}) {}
  void SetUp() override { AddParty(issuer); }

  // Generates a waybill from point 9 for `holder`, to kReceiver, carried by
  // `carrier` in `plate`; each a second after the one before, so that the
  // test servers' request identifiers differ. Returns its result line.
  std::string Generate(const std::string& holder, const std::string& carrier = kCarrier,
                       const std::string& plate = "AB123CD") {
    ++generated_;
    // Adding 100 and dropping the first digit pads to two digits: the first call gives 101, then
    // "01", so 10:00:01.000. The result is a valid time only up to 59 calls in one test.
    now = "2026-03-02 10:00:" + std::to_string(100 + generated_).substr(1) + ".000";
    WriteHeader(holder, carrier, plate);
    WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,,1500,\r\n");
    Run(issuer, {.command = "G"});
    return Result(issuer);
  }

  void WriteHeader(const std::string& holder, const std::string& carrier,
                   const std::string& plate) {
    // Also used on its own to change the trip: command M takes the carrier and the plate from this
    // same header file.
    WriteFile(PathOf(issuer, "in/vexocabe.csv"), "1,9," + holder + ",,MI,1," + kReceiver + ",0,1," +
                                                     carrier + ",," + "20260301,120," + plate +
                                                     ",1,ENV,0\r\n");
  }

  // The listing line of the n-th generated waybill (emitted or not).
  std::string ListingLine(int n, const std::string& state, const std::string& number, int lines) {
    // Integer division numbers the pages from 1: waybills 1 and 2 give page 1, 3 and 4 give page
    // 2, and 5 gives page 3.
    const std::string page = std::to_string((n + 1) / 2);
    // The S or N tells whether more rows follow: with lines = 5, rows 1 to 4 carry S and row 5
    // carries N. The sequence is padded to three digits, so n = 5 becomes 1005 and then "005".
    return std::string(kIssuer) + "," + std::to_string(n) + ",995,9," + number + "," + state +
           ",26030236" + std::to_string(n + 1000).substr(1) + "0009,02/03/2026," +
           (n < lines ? "S," : "N,") + page;
  }

 private:
  // GoogleTest builds a new fixture for each test, so the count, and with it the clock, starts
  // again every time.
  int generated_ = 0;
};

TEST_F(RoadTest, NewTripShowsInTheQuery) {
  AddParty(holder);
  // With a holder other than the issuer the waybill stays in PAT and has no number yet, hence the
  // empty fields.
  ASSERT_EQ(Generate(kHolder), "1,9,,,,,PAT,A,\r\n") << Errors(issuer);
  WriteHeader(kHolder, kReceiver, "ZZ999ZZ");
  Run(issuer, {.command = "M", .arg9 = "1"});
  EXPECT_EQ(Result(issuer), "1,A\r\n") << Errors(issuer);
  // Of the rewritten header only the carrier and the plate reach the request.
  EXPECT_EQ(Read(issuer, "in/pedidorec_20123456786.xml"),
            Request(issuer, "modificarViaje",
                    "         <codRemito>1</codRemito>\r\n"
                    "         <cuitTransportista>30500000003</cuitTransportista>\r\n"
                    "         <vehiculo>\r\n"
                    "            <dominioVehiculo>ZZ999ZZ</dominioVehiculo>\r\n"
                    "         </vehiculo>\r\n"));
  Run(issuer, {.command = "C", .arg9 = "1"});
  // The second 30500000003 is the new carrier, which here equals the receiver. The trip change
  // leaves the state at PAT.
  EXPECT_EQ(Result(issuer),
            "1,995,9,30712345671,30500000003,30500000003,ZZ999ZZ,02/03/2026,PAT,,,,,\r\n");
}

TEST_F(RoadTest, ContingencyWithItsObservation) {
  ASSERT_NE(Generate(kIssuer), "") << Errors(issuer);
  WriteFile(PathOf(issuer, "in/vexocont.txt"), "Robo de la carga en ruta 5\r\n");
  // Silent mode is off so that the approval box checked below appears.
  Run(issuer, {.command = "I", .arg9 = "1", .arg10 = "5", .silent = "N"});
  EXPECT_EQ(Result(issuer), "1,A\r\n") << Errors(issuer);
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_EQ(Read(issuer, "in/pedidorec_20123456786.xml"),
            Request(issuer, "informarContingencia",
                    "         <codRemito>1</codRemito>\r\n"
                    "         <contingencia>\r\n"
                    "            <tipoContingencia>5</tipoContingencia>\r\n"
                    "            <observacion>Robo de la carga en ruta 5</observacion>\r\n"
                    "         </contingencia>\r\n"));
  EXPECT_EQ(Boxes(issuer),
            std::vector<std::string>{"MSGBOX: REMITO CODIGO 1\r\nCONTINGENCIA APROBADA"});
  // An incident leaves the waybill emitted; a total cancellation with the
  // load back at the plant cancels it.
  Run(issuer, {.command = "C", .arg9 = "1"});
  // Fields count from 0: in a query line such as "1,995,9,...,02/03/2026,PAT" the state is number
  // 8.
  EXPECT_EQ(Field(Result(issuer), 8), "EMI");
  // Without the file, the second report goes out with no observation left over from the first.
  std::remove(PathOf(issuer, "in/vexocont.txt").c_str());
  Run(issuer, {.command = "I", .arg9 = "1", .arg10 = "8"});
  EXPECT_EQ(Result(issuer), "1,A\r\n") << Errors(issuer);
  Run(issuer, {.command = "C", .arg9 = "1"});
  EXPECT_EQ(Field(Result(issuer), 8), "CAN");
}

TEST_F(RoadTest, ReceiverListsWhatIsComingAcrossThreePages) {
  AddParty(receiver);
  for (int i = 1; i <= 5; ++i) ASSERT_NE(Generate(kIssuer), "") << Errors(issuer);
  // Position 9 is left unset, yet the request below asks for state PEN. L2 takes the two dates in
  // separate positions.
  Run(receiver, {.command = "L2", .arg10 = "20260301", .arg11 = "20260331"});
  std::vector<std::string> lines;
  for (int i = 1; i <= 5; ++i) lines.push_back(ListingLine(i, "EMI", std::to_string(i), 5));
  EXPECT_EQ(Result(receiver), CrLf(lines)) << Errors(receiver);
  // Each page is a request of its own to the same file name, so what remains is the last one, page
  // 3.
  EXPECT_EQ(Read(receiver, "in/pedidorec_30500000003.xml"),
            Request(receiver, "consultarRemitosReceptor",
                    "         <estadoRecepcion>PEN</estadoRecepcion>\r\n"
                    "         <rangoFechas>\r\n"
                    "            <fechaDesde>2026-03-01</fechaDesde>\r\n"
                    "            <fechaHasta>2026-03-31</fechaHasta>\r\n"
                    "         </rangoFechas>\r\n"
                    "         <nroPagina>3</nroPagina>\r\n"));
}

TEST_F(RoadTest, HolderListsWhatWaitsForItsAuthorization) {
  AddParty(holder);
  for (int i = 1; i <= 5; ++i) ASSERT_NE(Generate(kHolder), "") << Errors(issuer);
  // Unlike L2, L3 takes both dates in one position, joined by a hyphen, and position 14 becomes
  // the issuer filter. The role TIT and state PE in the request appear without being given.
  Run(holder, {.command = "L3", .arg11 = "20260301-20260331", .arg14 = kIssuer});
  std::vector<std::string> lines;
  // The number is empty because these waybills still wait for the holder and are not emitted.
  for (int i = 1; i <= 5; ++i) lines.push_back(ListingLine(i, "PAT", "", 5));
  EXPECT_EQ(Result(holder), CrLf(lines)) << Errors(holder);
  EXPECT_EQ(Read(holder, "in/pedidorec_30712345671.xml"),
            Request(holder, "consultarRemitosAutorizador",
                    "         <rolAutorizador>TIT</rolAutorizador>\r\n"
                    "         <estadoAutorizacion>PE</estadoAutorizacion>\r\n"
                    "         <rangoFechas>\r\n"
                    "            <fechaDesde>2026-03-01</fechaDesde>\r\n"
                    "            <fechaHasta>2026-03-31</fechaHasta>\r\n"
                    "         </rangoFechas>\r\n"
                    "         <cuitEmisor>20123456786</cuitEmisor>\r\n"
                    "         <nroPagina>3</nroPagina>\r\n"));
}

TEST_F(RoadTest, BadPositionsAreRefusedWithNothingSent) {
  // Each case spoils one position. PEN is valid as a reception state for L2 but not as an
  // authorization state for L3.
  struct Case {
    Call call;
    const char* error;
  } cases[] = {
      {{.command = "L2", .arg9 = "XYZ"},
       "POSICION 9 INVALIDA. ESTADO DE RECEPCION: ACE/ACP/NAC/PEN\r\n"},
      {{.command = "L3", .arg10 = "PEN"},
       "POSICION 10 INVALIDA. ESTADO DE AUTORIZACION: PE/AU/RE\r\n"},
      {{.command = "I", .arg9 = "1", .arg10 = "robo"},
       "POSICION 10 INVALIDA. TIPO DE CONTINGENCIA: UN NUMERO\r\n"},
  };
  // The cases share the issuer's folder, so no waybill is generated first: that run would leave a
  // request and a ticket behind and the checks for empty files would fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.command);
    Run(issuer, c.call);
    EXPECT_EQ(Errors(issuer), c.error);
    EXPECT_EQ(Result(issuer), "");
    // Nothing was sent: no request file, not even a ticket asked for.
    EXPECT_EQ(Read(issuer, "in/pedidorec_20123456786.xml"), "");
    EXPECT_EQ(Read(issuer, "out/vexorec_20123456786_test.tkt"), "");
  }
}

}  // namespace
}  // namespace e2e
