// SPDX-License-Identifier: Apache-2.0
// Every run that ends with exit status 0 leaves this run's line: a result
// line, or an error line that names the problem (an unknown command, a
// server that cannot be reached, a missing input folder, an input file or
// a value refused before anything is sent, a login refused for a reason
// the ERP can act on).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim_fixture.h"

namespace e2e {
namespace {

// A loopback URL on which nothing listens: connections are refused.
std::string RefusingUrl(const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + path;
}

const std::string kHeader = std::string("1,8,") + kIssuer + ",,MI,1," + kReceiver + ",0,1," +
                            kCarrier + ",,20260302,120,AB123CD,1,ENV,0";
const std::string kItem = "1.1,,1500.50,10";

class EveryRunTest : public SimTest {
 protected:
  void SetUp() override {
    AddParty(issuer);
    // A stored ticket, so that the runs below reach the REC service.
    ASSERT_EQ(Run(issuer, kLookup).exit_code, 0);
    ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  }
};

TEST_F(EveryRunTest, ExitZeroComesWithThisRunsLine) {
  const std::string rec_down = RefusingUrl("/wsremcarne/RemCarneService");
  struct Case {
    const char* name;
    Call call;
    std::string header, items;                 // in/vexocabe.csv, in/vexoitem.csv ("-": none)
    std::map<std::string, std::string> extra;  // environment of the run
    std::string errors;                        // the error file, exactly
    bool sent;                                 // whether a REC request was written
  };
  const std::string folder_missing = "entrada_nueva";
  const Case cases[] = {
      {"unknown letter",
       {.command = "Z"},
       "-",
       "-",
       {},
       "COMANDO DESCONOCIDO EN POSICION 8: \"Z\". COMANDOS: G A D R X E T N O U C H L1 M I L2 "
       "L3 S V P W\r\n",
       false},
      {"a word for a letter",
       {.command = "EMITIR"},
       "-",
       "-",
       {},
       "COMANDO DESCONOCIDO EN POSICION 8: \"EMITIR\". COMANDOS: G A D R X E T N O U C H L1 M I "
       "L2 L3 S V P W\r\n",
       false},
      {"a listing that does not exist",
       {.command = "L4"},
       "-",
       "-",
       {},
       "COMANDO DESCONOCIDO EN POSICION 8: \"L4\". COMANDOS: G A D R X E T N O U C H L1 M I L2 "
       "L3 S V P W\r\n",
       false},
      {"generation without the REC server",
       {.command = "G"},
       kHeader + "\r\n",
       kItem + "\r\n",
       {{"VEXOREC_REC_URL", rec_down}},
       "NO HAY CONEXION CON EL SERVIDOR DE NEGOCIOS DE LA AFIP: " + rec_down + "\r\n",
       true},
      {"query without the REC server",
       {.command = "C", .arg9 = "123"},
       "-",
       "-",
       {{"VEXOREC_REC_URL", rec_down}},
       "NO HAY CONEXION CON EL SERVIDOR DE NEGOCIOS DE LA AFIP: " + rec_down + "\r\n",
       true},
      {"missing input folder",
       {.command = "C", .arg9 = "123", .in = folder_missing},
       "-",
       "-",
       {},
       "NO SE PUDO CREAR entrada_nueva/pedidorec_20123456786.xml. NO SE ENVIO NADA A LA AFIP: NO "
       "EXISTE LA CARPETA DE ENTRADA entrada_nueva/\r\n",
       false},
      {"empty item file",
       {.command = "G"},
       kHeader + "\r\n",
       "",
       {},
       "ARCHIVO in/vexoitem.csv VACIO: NO HAY MERCADERIAS. DEBE TENER UN REGISTRO POR "
       "MERCADERIA\r\n",
       false},
      {"item file without any line end",
       {.command = "G"},
       kHeader + "\r\n",
       kItem,
       {},
       "FALTA CARACTER DE FIN DE LINEA EN ARCHIVO in/vexoitem.csv. CADA REGISTRO DEBE TERMINAR "
       "EN CR LF O LF\r\n",
       false},
      {"a date written as the ERP shows it",
       {.command = "G"},
       std::string("1,8,") + kIssuer + ",,MI,1," + kReceiver + ",0,1," + kCarrier +
           ",,04/01/2027,120,AB123CD,1,ENV,0\r\n",
       kItem + "\r\n",
       {},
       "VEXOCABE.CSV LINEA 1 CAMPO 12 INVALIDO. FECHA DE INICIO DEL VIAJE: UNA FECHA "
       "AAAAMMDD\r\n",
       false},
      {"a quantity in words",
       {.command = "G"},
       kHeader + "\r\n",
       "1.1,,diez,10\r\n",
       {},
       "VEXOITEM.CSV LINEA 1 CAMPO 3 INVALIDO. KILOS: UN NUMERO DE 0 A 999999.99 (PUNTO "
       "DECIMAL)\r\n",
       false},
      {"a listing with one date",
       {.command = "L1", .arg9 = "8", .arg10 = "20260301"},
       "-",
       "-",
       {},
       "POSICION 11 INVALIDA. FECHA HASTA: UNA FECHA AAAAMMDD\r\n",
       false},
      {"a reception state AFIP does not know",
       {.command = "R", .arg9 = "123", .arg10 = "OK", .arg11 = "1"},
       "-",
       "-",
       {},
       "POSICION 10 INVALIDA. ESTADO DE RECEPCION: ACE/ACP/NAC/PEN\r\n",
       false},
      {"a waybill code that is no number",
       {.command = "C", .arg9 = "ABC123"},
       "-",
       "-",
       {},
       "POSICION 9 INVALIDA. CODIGO DE REMITO: UN NUMERO DE HASTA 19 CIFRAS\r\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(PathOf(issuer, "in/vexocabe.csv").c_str());
    std::remove(PathOf(issuer, "in/vexoitem.csv").c_str());
    std::remove(PathOf(issuer, "in/pedidorec_20123456786.xml").c_str());
    if (c.header != "-") WriteFile(PathOf(issuer, "in/vexocabe.csv"), c.header);
    if (c.items != "-") WriteFile(PathOf(issuer, "in/vexoitem.csv"), c.items);
    env = c.extra;
    Outcome o = Run(issuer, c.call);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(Errors(issuer), c.errors);
    EXPECT_EQ(Result(issuer), "");
    EXPECT_EQ(Exists(PathOf(issuer, "in/pedidorec_20123456786.xml")), c.sent);
  }
}

// Input that can be read is read: LF line ends, as files written on Linux
// have, give the waybill.
TEST_F(EveryRunTest, CsvFilesWithLfLineEndsAreRead) {
  WriteFile(PathOf(issuer, "in/vexocabe.csv"), kHeader + "\n");
  WriteFile(PathOf(issuer, "in/vexoitem.csv"), kItem + "\n2.1,,320,2\n");
  ASSERT_EQ(Run(issuer, {.command = "G"}).exit_code, 0);
  const std::string line = Result(issuer);
  EXPECT_EQ(line, "1,8,1," + Field(line, 3) + ",02/03/2026," + Field(line, 5) +
                      ",EMI,A,out/995_0008_00000001.jpg\r\n")
      << Errors(issuer);
}

// A login refused because the server is the other mode's says so in the
// second line, and WSAA's fault is not kept as the mode's ticket.
TEST_F(EveryRunTest, AServerOfTheOtherModeIsNamed) {
  Outcome o = Run(issuer, {.mode = "1", .command = "H", .arg9 = kReceiver});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Errors(issuer),
            "PROBLEMAS CON EL TICKET DE ACCESO\r\nLA AFIP RECHAZ\xD3 EL DESTINO DEL PEDIDO DE "
            "TICKET: EL SERVIDOR " +
                ClientHost(sim().wsaa_url()) +
                " NO ES DE PRODUCCION (POSICION 1 = 1), ES DEL OTRO MODO\r\n");
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexorec_20123456786_prod.tkt")));
}

}  // namespace
}  // namespace e2e
