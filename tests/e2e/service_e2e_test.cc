// SPDX-License-Identifier: Apache-2.0
// The rest of AFIP's service through the real vexorec against afip-sim: a
// waybill to a receiver outside AFIP's registry, compared byte for byte.
#include "sim_fixture.h"

namespace e2e {
namespace {

constexpr char kRequestFile[] = "in/pedidorec_20123456786.xml";

// The receiver outside the registry: header positions 18 to 24.
constexpr char kUnregisteredReceiver[] = "28765432,Juan Perez,Av. San Martin,1234,B1900,La Plata,1";

class ServiceTest : public SimTest {
 protected:
  void SetUp() override { AddParty(issuer); }

  // A waybill of the issuer's own goods (emitted at once) from point
  // `point` to the receiver outside the registry, with `amount`.
  void GenerateUnregistered(const std::string& point, const std::string& amount) {
    WriteFile(PathOf(issuer, "in/vexocabe.csv"),
              "1," + point + ",20123456786,,MI,,,0,,20111111112,,20260301,120,AB123CD,1,ENV," +
                  amount + "," + kUnregisteredReceiver + "\r\n");
    WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,,1500,\r\n");
    Run(issuer, {.command = "G", .silent = "N"});
  }
};

// The waybill goes by document, name and address, and is reported as every
// generation is: result line, QR image, box.
TEST_F(ServiceTest, GenerationToAReceiverOutsideTheRegistry) {
  GenerateUnregistered("7", "0");
  const std::string line = Result(issuer);
  ASSERT_NE(line, "") << Errors(issuer);
  EXPECT_EQ(line, "1,7,1," + Field(line, 3) + ",02/03/2026," + Field(line, 5) +
                      ",EMI,A,out/995_0007_00000001.jpg\r\n");
  EXPECT_EQ(Read(issuer, "out/995_0007_00000001.jpg").substr(1, 3), "PNG");
  EXPECT_EQ(Boxes(issuer),
            std::vector<std::string>{"MSGBOX: SE HA GENERADO Y EMITIDO EL REMITO N\u00ba 1\r\n"
                                     "PUNTO DE EMISION N\u00ba 7\r\nESTADO EMI\r\nRESULTADO A\r\n"
                                     "CODIGO REMITO: 1"});
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));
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
  GenerateUnregistered("8", "2500.75");
  EXPECT_EQ(Field(Result(issuer), 7), "A") << Errors(issuer);
  const std::string request = Read(issuer, kRequestFile);
  EXPECT_NE(request.find("<rem:generarRemitoRecNoCategImporteRequest>"), std::string::npos);
  EXPECT_NE(request.find("            </arrayMercaderias>\r\n"
                         "            <importeCot>2500.75</importeCot>\r\n"
                         "         </remito>\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace e2e
