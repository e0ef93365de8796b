// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "core/run_files.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

class HealthCheckTest : public RecTest {};

// AFIP's recorded answer: one line with the three servers' states. The
// request is the operation's empty message: no access ticket, no CUIT.
TEST_F(HealthCheckTest, RecordedAnswerGivesTheThreeStates) {
  run.s.issuer_cuit.clear();
  AnswerWith(RecordedAnswer(VEXOREC_AFIP_DIR, "dummy.xml"));
  EXPECT_TRUE(CheckService(run).evaluated);
  ASSERT_EQ(env.http_requests.size(), 1u);
  EXPECT_EQ(LastPosted(), EmptyBodyRequest());
  EXPECT_EQ(LastPosted(),
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
            "   <soapenv:Header/>\r\n   <soapenv:Body/>\r\n</soapenv:Envelope>\r\n");
  EXPECT_EQ(LastSoapAction(), "http://ar.gob.afip.wsremcarne/RemCarneService/dummy");
  EXPECT_EQ(Read(run.s.files.result), "OK,OK,OK\r\n");
  EXPECT_EQ(env.BoxTexts(),
            std::vector<std::string>{"SERVIDOR DE APLICACIONES: OK\r\nSERVIDOR DE "
                                     "AUTENTICACION: OK\r\nSERVIDOR DE BASE DE DATOS: OK"});
  EXPECT_TRUE(env.FileExists(run.s.paths.input_folder + "pedido_dummy.xml"));
  EXPECT_TRUE(env.FileExists(run.s.paths.input_folder + "respuesta_dummy.xml"));
  EXPECT_FALSE(env.FileExists(run.s.files.error));
}

// No stored ticket and no way to get one: the check needs neither.
TEST_F(HealthCheckTest, NeedsNoTicket) {
  run.s.params.silent = true;
  for (const char* server_type : {"H", "P"}) {
    ASSERT_EQ(env.DeleteFile(TicketFile(run.s, kCuit, server_type)), 0);
    ASSERT_FALSE(env.FileExists(TicketFile(run.s, kCuit, server_type)));
  }
  AnswerWith(RecAnswer("dummy",
                       "<appserver>OK</appserver><authserver>ERROR</authserver>"
                       "<dbserver>OK</dbserver>"));
  CheckService(run);
  EXPECT_EQ(env.http_requests.size(), 1u);
  EXPECT_EQ(Read(run.s.files.result), "OK,ERROR,OK\r\n");
}

// An answer without the states is told in the error file; a fault as every
// answer's.
TEST_F(HealthCheckTest, UndeterminedAndFault) {
  run.s.params.silent = true;
  AnswerWith(RecAnswer("consultarProvincias", ""));
  CheckService(run);
  EXPECT_FALSE(env.FileExists(run.s.files.result));
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{
                              "ERROR INDETERMINADO ESTADO DEL SERVICIO... REVISAR XML RESPUESTA"});
  env.DeleteFile(run.s.files.error);
  AnswerWith(
      "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
      "<faultcode>S:Server</faultcode><faultstring>Servicio en mantenimiento</faultstring>"
      "</S:Fault></S:Body></S:Envelope>");
  EXPECT_FALSE(CheckService(run).evaluated);
  EXPECT_FALSE(env.FileExists(run.s.files.result));
  EXPECT_FALSE(ErrorLines().empty());
}

}  // namespace
}  // namespace vexorec
