// SPDX-License-Identifier: Apache-2.0
// Answers that are hostile or broken, from a local server standing in for
// the REC service (the ticket comes from afip-sim): values with line
// breaks, commas and terminal escapes, numeric character references,
// answers cut off and answers too large to read. The ERP always gets a
// signal in its files, those files keep their shape and encoding, and the
// operator's terminal gets no escape sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "afip_sim.h"
#include "harness.h"
#include "soap/test_loopback.h"

namespace {

using e2e::ReadFile;
using vexorec::LoopbackServer;

constexpr char kCuit[] = "20123456786";
constexpr char kNow[] = "2026-03-02 10:00:00";
constexpr char kResponseFile[] = "in/respuestarec_20123456786.xml";
constexpr char kMalformedLine[] =
    "RESPUESTA XML MAL FORMADA... REVISAR in/respuestarec_20123456786.xml\r\n";

// A consultarUltimoRemitoEmitido answer around `inner` (the elements of the
// return element).
std::string LastEmittedAnswer(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<ns2:consultarUltimoRemitoEmitidoResponse "
         "xmlns:ns2=\"http://ar.gob.afip.wsremcarne/RemCarneService/\">"
         "<consultarUltimoRemitoReturn>" +
         inner +
         "</consultarUltimoRemitoReturn></ns2:consultarUltimoRemitoEmitidoResponse>"
         "</soap:Body></soap:Envelope>";
}

// The waybill of an answer; `plate` is another party's text.
std::string Waybill(const std::string& plate) {
  return "<remito><codRemito>77</codRemito><tipoComprobante>995</tipoComprobante>"
         "<puntoEmision>1</puntoEmision><cuitTitularMercaderia>30712345671"
         "</cuitTitularMercaderia><cuitReceptor>30500000003</cuitReceptor>"
         "<cuitTransportista>20111111112</cuitTransportista><dominioVehiculo>" +
         plate +
         "</dominioVehiculo><fechaInicioViaje>2026-03-02</fechaInicioViaje>"
         "<estado>ACT</estado><nroRemito>5</nroRemito><codAutorizacion>9</codAutorizacion>"
         "<fechaEmision>2026-03-02</fechaEmision><fechaVencimiento>2026-03-04"
         "</fechaVencimiento></remito>";
}

// A generarRemito answer around `inner`.
std::string GenerateAnswer(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<ns2:generarRemitoResponse xmlns:ns2=\"http://ar.gob.afip.wsremcarne/RemCarneService/\">"
         "<generarRemitoReturn>" +
         inner + "</generarRemitoReturn></ns2:generarRemitoResponse></soap:Body></soap:Envelope>";
}

std::string Errors(const std::string& code, const std::string& description) {
  return "<resultado>R</resultado><arrayErrores><codigoDescripcion><codigo>" + code +
         "</codigo><descripcion>" + description +
         "</descripcion></codigoDescripcion></arrayErrores>";
}

class HostileAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.ok()) << ReadFile(sim.state() + "/serve.log");
    e2e::MakeDir(dir / "in");
    e2e::MakeDir(dir / "out");
    ASSERT_TRUE(sim.IssueCert(kCuit, "hostile", dir / "cert.pfx", "clave"));
    e2e::WriteFile(dir / "in/vexocabe.csv",
                   "1,5,30712345671,,MI,1,30500000003,0,1,20111111112,,20260302,120,"
                   "AB123CD,1,ENV,0\r\n");
    e2e::WriteFile(dir / "in/vexoitem.csv", "1.1,,1500.50,10\r\n");
  }

  // Runs `command` (the last-waybill query of point 1 by default), silent
  // or not, with the REC service at `rec_url`.
  e2e::Outcome Run(const std::string& rec_url, bool silent, const std::string& command) {
    auto env = sim.ClientEnv();
    env["VEXOREC_REC_URL"] = rec_url;
    env["VEXOREC_NOW"] = std::string(kNow) + ".000";
    env["VEXOREC_TIMEOUT"] = "10";
    env["XDG_RUNTIME_DIR"] = dir.path();
    env["VEXOREC_BOXES"] = dir / "boxes.jsonl";
    std::remove((dir / "boxes.jsonl").c_str());
    const std::string list =
        std::string("0,,cert.pfx,") + (silent ? "S" : "N") + ",in,out,clave," + command;
    return e2e::RunProgram({VEXOREC_BINARY, list}, dir.path(), env, 30);
  }

  // Runs the query against a server that gives `reply` (raw HTTP).
  e2e::Outcome RunAgainst(const std::string& reply, bool silent = false,
                          const std::string& command = "U,,,1") {
    LoopbackServer server(LoopbackServer::Mode::kReply, reply);
    return Run(server.Url("/wsremcarne/RemCarneService"), silent, command);
  }

  std::string Out(const std::string& name) { return ReadFile(dir / ("out/" + name)); }

  e2e::AfipSim sim{{"--now", kNow}};
  e2e::Folder dir;
};

std::string Reply(const std::string& body) {
  return vexorec::HttpReply(200, "text/xml; charset=utf-8", body);
}

// Line breaks and commas in values cannot add lines or fields to the
// result line, nor line breaks lines to the error file.
TEST_F(HostileAnswerTest, ValuesKeepTheLinesAndFieldsOfTheOutputFiles) {
  e2e::Outcome o = RunAgainst(Reply(LastEmittedAnswer(Waybill("AB 123,ANU,4\r\n99,ACT,1"))));
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Out("vexocae.csv"),
            "77,995,1,30712345671,30500000003,20111111112,AB 123;ANU;4 99;ACT;1,02/03/2026,ACT,5,"
            "9,02/03/2026,04/03/2026,\r\n");  // the answer carries no QR: no image

  o = RunAgainst(Reply(LastEmittedAnswer(Errors("170", "Dominio\r\n1,A,OK"))));
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Out("vexoerro.txt"), "170 - Dominio 1,A,OK\r\n");
  EXPECT_FALSE(e2e::Exists(dir / "out/vexocae.csv"));
}

// A character written as a numeric reference reaches the files in the
// run's code page (437) like the same character written plainly; one the
// code page lacks becomes '?'. Terminal escapes in a text are shown as '?'
// on standard error, and the box log keeps them exactly.
TEST_F(HostileAnswerTest, ReferencesAreDecodedAndEscapesNeverReachTheTerminal) {
  e2e::Outcome o = RunAgainst(Reply(LastEmittedAnswer(Errors("170", "Ri&#241;&#xF3;n ñ &#8364;"))));
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Out("vexoerro.txt"), "170 - Ri\xA4\xA2n \xA4 ?\r\n");

  o = RunAgainst(Reply(LastEmittedAnswer(Errors("170", "x\x1b]0;owned\x07\x1b[2Jy"))));
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(o.err.find('\x07'), std::string::npos);
  EXPECT_NE(o.err.find("x?]0;owned??[2Jy"), std::string::npos) << o.err;
  EXPECT_NE(ReadFile(dir / "boxes.jsonl").find(R"(x\u001b]0;owned\u0007\u001b[2Jy)"),
            std::string::npos);
}

// An answer that is not whole XML always leaves an error line, after what
// could be read from it, silent or not.
TEST_F(HostileAnswerTest, AnswersThatAreNotWholeXmlAlwaysLeaveAnErrorLine) {
  // Cut inside the second error's code, and right after resultado R.
  const std::string errors = GenerateAnswer(Errors("170", "Primero") + Errors("171", "Segundo"));
  const std::string cut_in_errors = errors.substr(0, errors.find("171") + 1);
  const std::string rejected = GenerateAnswer("<codRemito>77</codRemito><resultado>R</resultado>");
  const std::string cut_after_r = rejected.substr(0, rejected.find("</resultado>") + 12);
  struct Case {
    const char* name;
    std::string body;
    bool silent;
    std::string errors;
  };
  const Case cases[] = {
      {"cut in the error list", cut_in_errors, true,
       "170 - Primero\r\n" + std::string(kMalformedLine)},
      {"cut after resultado R", cut_after_r, true, kMalformedLine},
      {"cut after resultado R, boxes shown", cut_after_r, false, kMalformedLine},
      {"not XML", "Service Unavailable", true, kMalformedLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Outcome o = RunAgainst(Reply(c.body), c.silent, "G");
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(Out("vexoerro.txt"), c.errors);
    EXPECT_FALSE(e2e::Exists(dir / "out/vexocae.csv"));
  }
}

// An answer over 64 MB is refused while it arrives, whether its length is
// announced or it comes in chunks, with a box and an error line.
TEST_F(HostileAnswerTest, AnswersOverTheLimitAreRefusedWhileTheyArrive) {
  const std::string announced =
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 67108865\r\n"
      "Connection: close\r\n\r\n<a>";
  std::string chunked =
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n"
      "Connection: close\r\n\r\n";
  const std::string piece(1 << 20, 'x');
  for (int i = 0; i < 65; ++i) chunked += "100000\r\n" + piece + "\r\n";
  chunked += "0\r\n\r\n";
  const std::string* replies[] = {&announced, &chunked};
  for (const std::string* reply : replies) {
    SCOPED_TRACE(reply == &announced ? "announced" : "chunked");
    e2e::Outcome o = RunAgainst(*reply, true);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(Out("vexoerro.txt"),
              "RESPUESTA DEMASIADO GRANDE DEL SERVIDOR DE NEGOCIOS DE LA AFIP: RESPUESTA DE MAS DE "
              "64 MB... NO SE LEE\r\n");
    EXPECT_NE(ReadFile(dir / "boxes.jsonl")
                  .find(R"(RESPUESTA DEMASIADO GRANDE DEL SERVIDOR DE NEGOCIOS DE LA AFIP\r\n)"),
              std::string::npos);
    EXPECT_EQ(ReadFile(dir / kResponseFile), "ERROR\x1a");
  }
}

}  // namespace
