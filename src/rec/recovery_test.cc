// SPDX-License-Identifier: Apache-2.0
#include "rec/recovery.h"

#include <gtest/gtest.h>

#include "rec/operations.h"
#include "rec/test_rec.h"
#include "soap/xml_pairs.h"

namespace vexorec {
namespace {

// A consultarRemito answer for waybill 30 in `state`, with `more` inside
// its remito element.
std::string Waybill(const std::string& state, const std::string& more = "") {
  // The holder's CUIT is the same in each waybill built here, 30712345671. The authorization cases
  // below depend on it: they pass either this CUIT or a different one as the issuer.
  return "<consultarRemitoReturn><remito><codRemito>30</codRemito>"
         "<cuitTitularMercaderia>30712345671</cuitTitularMercaderia>" +
         more + "<estado>" + state + "</estado></remito></consultarRemitoReturn>";
}

// The wrapper gives the text a single root, so a fragment of several elements or an empty one can
// be walked. No name filter is passed to WalkXml, unlike in ReadRecAnswer, so the list holds a
// pair for the wrapper as well.
ResponsePairs Pairs(const std::string& inner) { return WalkXml("<r>" + inner + "</r>"); }

// The rows pair one sent call with one query answer, mostly a done and a not done state for the
// same call. A generation counts as done as soon as a waybill comes back, even in state PAT, while
// the same PAT means not done for a cancellation, a denial or the holder's authorization.
TEST(JudgeQueryAnswerTest, EachOperationByWhatItsWaybillShows) {
  // This trip has no driver element. The calls below give "" as the driver CUIT, and the first
  // still matches, so an empty detail agrees with an absent element; the second differs only in
  // the number plate.
  const std::string trip =
      "<viaje><cuitTransportista>20111111112</cuitTransportista><vehiculo>"
      "<dominioVehiculo>ZZ999ZZ</dominioVehiculo></vehiculo></viaje>";
  // One contingency of type 3. The type is compared with the call's action and the observation
  // with its only detail, so action 3 with "Rueda" is found and action 5 with "" is not.
  const std::string contingency =
      "<arrayContingencias><contingencia><tipoContingencia>3</tipoContingencia>"
      "<observacion>Rueda</observacion></contingencia></arrayContingencias>";
  struct Case {
    const char* name;
    SentCall sent;
    // What goes inside the wrapper of Pairs(), so error lists and faults can be given without an
    // envelope.
    std::string answer;
    // The issuer's CUIT decides the authorizations in state PAD: with the holder's CUIT the
    // holder's part is done, with 20222222223 the depositary's part is still to come. Rows whose
    // verdict does not turn on it pass "".
    std::string cuit;
    Fate fate;
  } cases[] = {
      {"generated", GenerationCall("generarRemito", "77", ""), Waybill("PAT"), "",
       Fate::kTookEffect},
      {"no waybill for the id", GenerationCall("generarRemito", "77", ""),
       "<arrayErrores><codigoDescripcion><codigo>4010</codigo><descripcion>x</descripcion>"
       "</codigoDescripcion></arrayErrores>",
       "", Fate::kNotDone},
      {"another error", GenerationCall("generarRemito", "77", ""),
       "<arrayErrores><codigoDescripcion><codigo>600</codigo><descripcion>x</descripcion>"
       "</codigoDescripcion></arrayErrores>",
       "", Fate::kUnknown},
      {"a fault", WaybillCall("anularRemito", "30", "", ""),
       "<faultcode>S:Server</faultcode><faultstring>x</faultstring>", "", Fate::kUnknown},
      {"no answer", WaybillCall("anularRemito", "30", "", ""), "", "", Fate::kUnknown},
      {"cancelled", WaybillCall("anularRemito", "30", "", ""), Waybill("ANU"), "",
       Fate::kTookEffect},
      {"not cancelled", WaybillCall("anularRemito", "30", "", ""), Waybill("PAT"), "",
       Fate::kNotDone},
      {"authorized by the holder", WaybillCall("autorizarRemito", "30", "A", ""), Waybill("PEM"),
       "30712345671", Fate::kTookEffect},
      {"holder's authorization pending", WaybillCall("autorizarRemito", "30", "A", ""),
       Waybill("PAT"), "30712345671", Fate::kNotDone},
      {"authorized by the holder, the depositary's pending",
       WaybillCall("autorizarRemito", "30", "A", ""), Waybill("PAD"), "30712345671",
       Fate::kTookEffect},
      {"depositary's authorization pending", WaybillCall("autorizarRemito", "30", "A", ""),
       Waybill("PAD"), "20222222223", Fate::kNotDone},
      {"denied", WaybillCall("autorizarRemito", "30", "D", ""), Waybill("DEN"), "",
       Fate::kTookEffect},
      {"not denied", WaybillCall("autorizarRemito", "30", "D", ""), Waybill("PAT"), "",
       Fate::kNotDone},
      {"emitted", WaybillCall("emitirRemito", "30", "", ""),
       Waybill("EMI", "<datosEmision><nroRemito>4</nroRemito></datosEmision>"), "",
       Fate::kTookEffect},
      {"not emitted", WaybillCall("emitirRemito", "30", "", ""), Waybill("PEM"), "",
       Fate::kNotDone},
      {"received", WaybillCall("registrarRecepcion", "30", "ACE", ""), Waybill("ACE"), "",
       Fate::kTookEffect},
      {"not received", WaybillCall("registrarRecepcion", "30", "ACE", ""), Waybill("EMI"), "",
       Fate::kNotDone},
      {"new trip", WaybillCall("modificarViaje", "30", "", "", {"20111111112", "", "ZZ999ZZ"}),
       Waybill("PAT", trip), "", Fate::kTookEffect},
      {"old trip", WaybillCall("modificarViaje", "30", "", "", {"20111111112", "", "AB123CD"}),
       Waybill("PAT", trip), "", Fate::kNotDone},
      {"contingency", WaybillCall("informarContingencia", "30", "3", "", {"Rueda"}),
       Waybill("EMI", contingency), "", Fate::kTookEffect},
      {"no such contingency", WaybillCall("informarContingencia", "30", "5", "", {""}),
       Waybill("EMI", contingency), "", Fate::kNotDone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeQueryAnswer(Pairs(c.answer), c.cuit, c.sent), c.fate) << c.name;
  }
}

// An answer counts as cut only when it is recognizably the service's own and stops before its
// resultado. A plain text from something in between and an empty body are not cut answers.
TEST(IsCutAnswerTest, OnlyTheServicesAnswerCutBeforeItsVerdict) {
  // Broken off inside the closing tag of codRemito, with no resultado read yet.
  const std::string cut = "<S:Envelope><S:Body><generarRemitoReturn><codRemito>1</cod";
  EXPECT_TRUE(IsCutAnswer(cut, WalkXml(cut)));
  // This text is broken off too, but after a whole resultado. The pairs passed beside it hold that
  // verdict, and an answer with a verdict is not lost.
  const std::string verdict = "<r><resultado>R</resultado><cod";
  EXPECT_FALSE(IsCutAnswer(verdict, Pairs("<resultado>R</resultado>")));
  EXPECT_FALSE(IsCutAnswer("Service Unavailable", {}));
  EXPECT_FALSE(IsCutAnswer("", {}));
}

TEST(RecoveredAnswerTest, CarriesTheWaybillOrItsCodeAndResultA) {
  // One query serves both halves of the test. RecoveredAnswer only rebuilds and does not judge, so
  // the state EMI is no obstacle to rebuilding a cancellation from it below.
  const ResponsePairs query =
      Pairs(Waybill("EMI", "<datosEmision><nroRemito>4</nroRemito></datosEmision><qr>AAAA</qr>"));
  const ResponsePairs emitted = RecoveredAnswer(query, WaybillCall("emitirRemito", "30", "", ""));
  EXPECT_EQ(emitted.front().first, "EMITIRREMITORETURN");
  EXPECT_EQ(LookupByName(emitted, "NROREMITO"), "4");
  EXPECT_EQ(LookupByName(emitted, "QR"), "AAAA");
  EXPECT_EQ(LookupByName(emitted, "RESULTADO"), "A");
  // Compared as a whole list: for a cancellation nothing of the waybill but its code may come
  // through, although the query also holds a number and a QR.
  EXPECT_EQ(RecoveredAnswer(query, WaybillCall("anularRemito", "30", "", "")),
            (ResponsePairs{{"ANULARREMITORETURN", ""}, {"CODREMITO", "30"}, {"RESULTADO", "A"}}));
}

// A lost answer to a cancellation, through the whole operation: the query
// decides, the call is never posted twice, and the record of the call stays
// exactly while its outcome is not known.
class LostCancelTest : public RecTest {
 protected:
  // The query is answered with `query` and the cancellation with `cancel`
  // (inside their return elements); an empty one is lost: its connection
  // dies once the request is sent.
  void Serve(const std::string& query, const std::string& cancel = "") {
    // The strings are captured by value because the handler runs later, during the command, when
    // the parameters of Serve are gone.
    env.http = [query, cancel](const HttpRequest& request) {
      const bool is_query = request.body.find("consultarRemitoRequest") != std::string::npos;
      const std::string& inner = is_query ? query : cancel;
      HttpResponse r;
      // Returned without `answered` set, which is how a request whose connection died looks to the
      // caller.
      if (inner.empty()) {
        r.error = "Connection died";
        return r;
      }
      r.answered = true;
      r.status = 200;
      r.body = RecAnswer(is_query ? "consultarRemito" : "anularRemito", inner);
      return r;
    };
  }

  // The service operations posted, in order; the list is emptied.
  std::vector<std::string> Posted() {
    std::vector<std::string> ops;
    for (const HttpRequest& r : env.http_requests) {
      // Requests that name neither operation are left out, so the tests compare just the order of
      // cancellations and queries.
      for (const char* op : {"anularRemitoRequest", "consultarRemitoRequest"}) {
        if (r.body.find(op) != std::string::npos) ops.push_back(op);
      }
    }
    // Emptying the list makes the next call cover only the next command. Some tests call Posted()
    // for this effect alone.
    env.http_requests.clear();
    return ops;
  }

  // The file name carries the operation and the key, here fixed to waybill 30; a record for
  // another waybill would not be seen.
  bool Pending() {
    return env.FileExists(run.s.paths.output_folder + "vexopend_" + kCuit +
                          "_test_anularRemito_30.txt");
  }
};

TEST_F(LostCancelTest, RecoveredFromTheQuery) {
  Serve(Waybill("ANU"));
  CancelWaybill(run, "30");
  EXPECT_EQ(Read(run.s.files.result), "30,A\r\n");
  EXPECT_EQ(env.BoxTexts().back(), std::string("REMITO COD. 30\r\nRESULTADO A") + kRecoveredNote);
  EXPECT_FALSE(env.http_requests.back().repeatable);  // a connection of its own
  EXPECT_EQ(Posted(), (std::vector<std::string>{"anularRemitoRequest", "consultarRemitoRequest"}));
  // The record outlives the outcome's lines: it goes at the run's end.
  EXPECT_TRUE(Pending());
  SettlePendingCalls(run);
  EXPECT_FALSE(Pending());
}

// An answer cut before its verdict is lost too: recovered, and the cut
// answer leaves no error line of its own beside the result.
TEST_F(LostCancelTest, CutAnswerIsRecovered) {
  // Serve() can only lose an answer completely. Here the request is answered with status 200 and
  // the body itself is incomplete.
  env.http = [](const HttpRequest& request) {
    HttpResponse r;
    r.answered = true;
    r.status = 200;
    const bool is_query = request.body.find("consultarRemitoRequest") != std::string::npos;
    const std::string whole = RecAnswer(is_query ? "consultarRemito" : "anularRemito",
                                        is_query ? Waybill("ANU") : "<codRemito>30</codRemito>");
    // "<codRemito>" has 11 characters, so 14 from its start keeps the tag and "30<", and the text
    // ends at the first character of the closing tag.
    r.body = is_query ? whole : whole.substr(0, whole.find("<codRemito>") + 14);
    return r;
  };
  run.s.params.silent = true;
  CancelWaybill(run, "30");
  EXPECT_EQ(Read(run.s.files.result), "30,A\r\n");
  EXPECT_FALSE(env.FileExists(run.s.files.error));
  EXPECT_EQ(Posted(), (std::vector<std::string>{"anularRemitoRequest", "consultarRemitoRequest"}));
}

TEST_F(LostCancelTest, NotCarriedOutAndThenSentAgain) {
  run.s.params.silent = true;
  Serve(Waybill("PAT"));
  CancelWaybill(run, "30");
  EXPECT_EQ(ErrorLines(),
            std::vector<std::string>{"OPERACION NO REALIZADA: ANULAR REMITO CODIGO REMITO 30. SE "
                                     "PERDIO LA RESPUESTA Y AFIP INFORMA QUE NO SE REALIZO; "
                                     "PUEDE REPETIRSE"});
  EXPECT_FALSE(env.FileExists(run.s.files.result));
  EXPECT_TRUE(Pending());
  Posted();

  // The same command again: asked first, then sent, then known.
  env.DeleteFile(run.s.files.error);
  Serve(Waybill("PAT"), "<codRemito>30</codRemito><resultado>A</resultado>");
  CancelWaybill(run, "30");
  EXPECT_EQ(Posted(), (std::vector<std::string>{"consultarRemitoRequest", "anularRemitoRequest"}));
  EXPECT_EQ(Read(run.s.files.result), "30,A\r\n");
  SettlePendingCalls(run);
  EXPECT_FALSE(Pending());
}

TEST_F(LostCancelTest, UnknownThenResolvedWithoutSendingAgain) {
  run.s.params.silent = true;
  Serve("");
  CancelWaybill(run, "30");
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{
                              "RESULTADO DESCONOCIDO: ANULAR REMITO CODIGO REMITO 30. SE PERDIO "
                              "LA RESPUESTA Y AFIP NO CONFIRMO SI SE REALIZO; EJECUTE EL MISMO "
                              "COMANDO OTRA VEZ"});
  EXPECT_TRUE(Pending());
  Posted();

  env.DeleteFile(run.s.files.error);
  Serve(Waybill("ANU"));
  CancelWaybill(run, "30");
  EXPECT_EQ(Posted(), std::vector<std::string>{"consultarRemitoRequest"});
  EXPECT_EQ(Read(run.s.files.result), "30,A\r\n");
  EXPECT_FALSE(env.FileExists(run.s.files.error));
  SettlePendingCalls(run);
  EXPECT_FALSE(Pending());
}

// A record of another waybill's cancellation (another key) is not this
// one's: the cancellation is sent at once.
TEST_F(LostCancelTest, ARecordServesOnlyItsOwnTransaction) {
  run.s.params.silent = true;
  Serve("");
  CancelWaybill(run, "30");
  Posted();
  // The query stays lost on purpose of the check: if the record of waybill 30 were taken for
  // waybill 31, the run would ask, learn nothing and send nothing.
  Serve("", "<codRemito>31</codRemito><resultado>A</resultado>");
  CancelWaybill(run, "31");
  EXPECT_EQ(Posted(), std::vector<std::string>{"anularRemitoRequest"});
  // Still the record of waybill 30, whose outcome remains unknown; the answered cancellation of 31
  // must not remove it.
  EXPECT_TRUE(Pending());
}

// The record and the lines of a call that changed a waybill are written
// durably; nothing else of the call is flushed.
TEST_F(LostCancelTest, RecordAndLinesAreDurable) {
  run.s.params.silent = true;
  Serve("", "<codRemito>30</codRemito><resultado>A</resultado>");
  CancelWaybill(run, "30");
  const std::string record =
      run.s.paths.output_folder + "vexopend_" + kCuit + "_test_anularRemito_30.txt";
  EXPECT_EQ(env.durable_writes, (std::vector<std::string>{record, run.s.files.result}));
}

// An earlier run's call that AFIP carried out only after that run's query:
// this run's call is refused (170), and the waybill, asked again, shows it
// cancelled. The outcome is the cancellation, recovered, not the refusal.
TEST_F(LostCancelTest, RefusalAfterAnEarlierCallIsReadFromTheWaybill) {
  run.s.params.silent = true;
  Serve(Waybill("PAT"));
  CancelWaybill(run, "30");  // lost, and not done yet
  ASSERT_TRUE(Pending());
  env.DeleteFile(run.s.files.error);
  Posted();
  int queries = 0;
  env.http = [&queries](const HttpRequest& request) {
    HttpResponse r;
    r.answered = true;
    r.status = 200;
    if (request.body.find("consultarRemitoRequest") != std::string::npos) {
      r.body = RecAnswer("consultarRemito", Waybill(queries++ == 0 ? "PAT" : "ANU"));
    } else {
      r.body = RecAnswer("anularRemito",
                         "<arrayErrores><codigoDescripcion><codigo>170</codigo>"
                         "<descripcion>Operacion no permitida</descripcion>"
                         "</codigoDescripcion></arrayErrores>");
    }
    return r;
  };
  CancelWaybill(run, "30");
  EXPECT_EQ(Posted(), (std::vector<std::string>{"consultarRemitoRequest", "anularRemitoRequest",
                                                "consultarRemitoRequest"}));
  EXPECT_EQ(Read(run.s.files.result), "30,A\r\n");
  EXPECT_FALSE(env.FileExists(run.s.files.error));
  SettlePendingCalls(run);
  EXPECT_FALSE(Pending());

  // Without an earlier run's call, the same refusal is the outcome.
  queries = 1;
  CancelWaybill(run, "30");
  EXPECT_EQ(Posted(), std::vector<std::string>{"anularRemitoRequest"});
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{"170 - Operacion no permitida"});
}

}  // namespace
}  // namespace vexorec
