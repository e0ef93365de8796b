// SPDX-License-Identifier: Apache-2.0
// Calls that change a waybill whose answer is lost after AFIP acted, or
// arrives after the run stopped waiting, through the real vexorec against
// afip-sim: the run asks AFIP with a read-only query and writes the result
// line as the answer would have (recovered), or an error line saying the
// operation was not carried out, or one saying its outcome is unknown; the
// next run of the same command resolves what was left open without acting
// twice.
#include <cstdio>

#include "sim_fixture.h"

namespace e2e {
namespace {

constexpr char kRecoveredNote[] = "\r\n\r\nRESPUESTA RECUPERADA CON UNA CONSULTA A AFIP";
constexpr char kNotDone[] = "OPERACION NO REALIZADA: ";
constexpr char kUnknown[] = "RESULTADO DESCONOCIDO: ";
constexpr char kRequestFile[] = "in/pedidorec_20123456786.xml";

// The ERP's header line: point of emission `point`, the holder of the goods
// another CUIT (the waybill waits for its authorization), the request id
// `id_req`, the plate `plate`.
std::string HeaderLine(int point, int id_req, const std::string& plate = "AB123CD") {
  return "1," + std::to_string(point) + "," + kHolder + ",,MI,1," + kReceiver + ",0,1," + kCarrier +
         ",,20260301,120," + plate + "," + std::to_string(id_req) + ",ENV,0\r\n";
}

// How a case makes AFIP's answer go missing.
enum class Loss {
  kLost,     // AFIP acts, the connection closes unanswered
  kLate,     // AFIP acts at once, answers after the run's time-out
  kNotDone,  // the connection closes before AFIP acts
  kUnknown,  // AFIP acts, the answer is lost, and the query fails too
};

const char* Name(Loss loss) {
  switch (loss) {
    case Loss::kLost:
      return "lost";
    case Loss::kLate:
      return "late";
    case Loss::kNotDone:
      return "not done";
    case Loss::kUnknown:
      return "unknown";
  }
  return "";
}

class LostAnswerTest : public SimTest {
 protected:
  explicit LostAnswerTest(const std::vector<std::string>& sim_args = {}) : SimTest(sim_args) {}

  void SetUp() override {
    AddParty(issuer);
    AddParty(holder);
    // A short wait for answers, so that a late one comes after it.
    env["VEXOREC_TIMEOUT"] = "2";
  }

  // The next run's clock, one second after the last one's: testing mode's
  // request ids carry the time, so each generation is a new waybill.
  void Tick() {
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-02 10:%02d:%02d.000", second_ / 60, second_ % 60);
    now = text;
    ++second_;
  }

  // The SOAP requests afip-sim served while `body` ran.
  long Requests(const std::function<void()>& body) {
    const long before = sim().Counters()["soap_requests"];
    body();
    return sim().Counters()["soap_requests"] - before;
  }

  void Arm(const std::string& op, const std::string& kind, const std::string& seconds = "") {
    std::vector<std::string> args = {"--op", op, "--kind", kind};
    if (!seconds.empty()) args.insert(args.end(), {"--seconds", seconds});
    ASSERT_TRUE(sim().Fault(args));
  }

  // Makes the answer of the next `op` go missing as `loss` says.
  void Lose(const std::string& op, Loss loss) {
    switch (loss) {
      case Loss::kLost:
        return Arm(op, "lost");
      case Loss::kLate:
        return Arm(op, "late", "4");
      case Loss::kNotDone:
        return Arm(op, "close");
      case Loss::kUnknown:
        Arm(op, "lost");
        return Arm("consultarRemito", "close");
    }
  }

  // A new waybill of the issuer, waiting for the holder's authorization;
  // its code.
  std::string NewWaybill(int point) {
    Tick();
    WriteFile(PathOf(issuer, "in/vexocabe.csv"), HeaderLine(point, 500 + second_));
    WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,, 1500.50 ,\r\n");
    Run(issuer, {.command = "G"});
    const std::string line = Result(issuer);
    EXPECT_EQ(Field(line, 6), "PAT") << Errors(issuer);
    return Field(line, 0);
  }

  // One operation of the table: what it needs first, who runs it and how,
  // and the result line it leaves.
  struct Case {
    const char* name;
    const char* operation;  // the service operation whose answer goes missing
    const char* words;      // how the error lines name it
    Party* party;
    // Prepares the waybill (or the input) and gives the call.
    std::function<Call(Loss)> prepare;
    // Checks this run's result line.
    std::function<void(const std::string& line)> check;
  };

  // Runs `c` once for every kind of loss: recovered (lost, late), not
  // carried out and unknown, each then repeated to see it resolved.
  void RunTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      for (Loss loss : {Loss::kLost, Loss::kLate, Loss::kNotDone, Loss::kUnknown}) {
        SCOPED_TRACE(std::string(c.name) + ", " + Name(loss));
        Call call = c.prepare(loss);
        call.silent = "N";
        Lose(c.operation, loss);
        Tick();
        const long sent = Requests([&] { Run(*c.party, call); });
        const std::string line = Result(*c.party);
        const std::string errors = Errors(*c.party);
        std::vector<std::string> boxes = Boxes(*c.party);
        switch (loss) {
          case Loss::kLost:
          case Loss::kLate:
            // The operation once, the query once; the line as answered.
            EXPECT_EQ(sent, 2);
            c.check(line);
            EXPECT_EQ(errors, "");
            ASSERT_FALSE(boxes.empty());
            EXPECT_NE(boxes.back().find(kRecoveredNote), std::string::npos) << boxes.back();
            break;
          case Loss::kNotDone:
          case Loss::kUnknown: {
            EXPECT_EQ(sent, 2);
            EXPECT_EQ(line, "");
            const std::string expected =
                std::string(loss == Loss::kNotDone ? kNotDone : kUnknown) + c.words;
            EXPECT_EQ(errors.rfind(expected, 0), 0u) << errors;
            EXPECT_EQ(Lines(errors).size(), 1u) << errors;
            // The same command again: AFIP is asked first, and the call is
            // sent only when it had not been carried out.
            Tick();
            const long again = Requests([&] { Run(*c.party, call); });
            c.check(Result(*c.party));
            EXPECT_EQ(Errors(*c.party), "");
            EXPECT_EQ(again, loss == Loss::kNotDone ? 2 : 1);
            break;
          }
        }
      }
    }
  }

  int second_ = 0;
};

TEST_F(LostAnswerTest, EveryStateChangeEndsRecoveredNotDoneOrUnknown) {
  Run(issuer, kLookup);  // each party's ticket, once
  Run(holder, kLookup);
  int point = 1;
  auto code = std::make_shared<std::string>();
  const std::vector<Case> cases = {
      {"generate", "generarRemito", "GENERAR REMITO ID REQ ", &issuer,
       [&](Loss) {
         ++point;
         WriteFile(PathOf(issuer, "in/vexocabe.csv"), HeaderLine(point, 100 + point));
         WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,, 1500.50 ,\r\n");
         return Call{.command = "G"};
       },
       [&](const std::string& line) {
         EXPECT_EQ(Field(line, 1), std::to_string(point)) << line;
         EXPECT_EQ(Field(line, 6), "PAT") << line;
         EXPECT_EQ(Field(line, 7), "A") << line;
         // The waybill generated with that request id, asked by the id.
         const std::string request = Read(issuer, kRequestFile);
         const size_t at = request.find("<idReq>") + 7;
         const std::string id_req = request.substr(at, request.find("</idReq>") - at);
         Run(issuer, {.command = "C", .arg10 = id_req});
         EXPECT_EQ(Field(Result(issuer), 0), Field(line, 0)) << Errors(issuer);
         EXPECT_EQ(Field(Result(issuer), 8), "PAT");
       }},
      // To a receiver outside the registry: recovered by the request id as
      // every generation is.
      {"generate without category", "generarRemitoRecNoCateg", "GENERAR REMITO ID REQ ", &issuer,
       [&](Loss) {
         ++point;
         std::string header = HeaderLine(point, 100 + point);
         header.replace(header.find(kReceiver), std::string(kReceiver).size(), "");
         header.insert(header.size() - 2, ",28765432,Juan Perez,Calle 7,1234,B1900,La Plata,1");
         WriteFile(PathOf(issuer, "in/vexocabe.csv"), header);
         WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,, 1500.50 ,\r\n");
         return Call{.command = "G"};
       },
       [&](const std::string& line) {
         EXPECT_EQ(Field(line, 1), std::to_string(point)) << line;
         EXPECT_EQ(Field(line, 6), "PAT") << line;
         EXPECT_EQ(Field(line, 7), "A") << line;
         EXPECT_NE(Read(issuer, kRequestFile).find("<documentoReceptor>28765432<"),
                   std::string::npos);
       }},
      {"authorize", "autorizarRemito", "AUTORIZAR REMITO CODIGO REMITO ", &holder,
       [&](Loss) {
         *code = NewWaybill(9);
         return Call{.command = "A", .arg9 = *code};
       },
       [&](const std::string& line) { EXPECT_EQ(line, *code + ",A\r\n"); }},
      {"emit", "emitirRemito", "EMITIR REMITO CODIGO REMITO ", &issuer,
       [&](Loss) {
         *code = NewWaybill(9);
         Run(holder, {.command = "A", .arg9 = *code});
         EXPECT_EQ(Result(holder), *code + ",A\r\n");
         return Call{.command = "E", .arg9 = *code};
       },
       [&](const std::string& line) {
         EXPECT_EQ(Field(line, 0), *code) << line;
         EXPECT_EQ(Field(line, 7), "A") << line;
         EXPECT_EQ(Read(issuer, Field(line, 6)).substr(1, 3), "PNG") << line;
       }},
      {"cancel", "anularRemito", "ANULAR REMITO CODIGO REMITO ", &issuer,
       [&](Loss) {
         *code = NewWaybill(9);
         return Call{.command = "X", .arg9 = *code};
       },
       [&](const std::string& line) { EXPECT_EQ(line, *code + ",A\r\n"); }},
      {"trip change", "modificarViaje", "MODIFICAR VIAJE CODIGO REMITO ", &issuer,
       [&](Loss) {
         *code = NewWaybill(9);
         WriteFile(PathOf(issuer, "in/vexocabe.csv"), HeaderLine(9, 1, "ZZ999ZZ"));
         return Call{.command = "M", .arg9 = *code};
       },
       [&](const std::string& line) { EXPECT_EQ(line, *code + ",A\r\n"); }},
  };
  RunTable(cases);
}

// Production mode sends the ERP's own request id: the same id, recovered,
// not carried out or unknown, ends in one waybill.
class LostAnswerProductionTest : public LostAnswerTest {
 protected:
  LostAnswerProductionTest() : LostAnswerTest({"--production"}) {}
};

TEST_F(LostAnswerProductionTest, GenerateWithTheErpsRequestId) {
  int id_req = 700;
  const std::vector<Case> cases = {
      {"generate", "generarRemito", "GENERAR REMITO ID REQ ", &issuer,
       [&](Loss) {
         ++id_req;
         WriteFile(PathOf(issuer, "in/vexocabe.csv"), HeaderLine(4, id_req));
         WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,, 1500.50 ,\r\n");
         return Call{.mode = "1", .command = "G"};
       },
       [&](const std::string& line) {
         EXPECT_EQ(Field(line, 6), "PAT") << line;
         Run(issuer, {.mode = "1", .command = "C", .arg10 = std::to_string(id_req)});
         EXPECT_EQ(Field(Result(issuer), 0), Field(line, 0)) << Errors(issuer);
       }},
  };
  Run(issuer, {.mode = "1", .command = "H", .arg9 = kReceiver});  // the ticket, once
  RunTable(cases);
}

// A generation AFIP observes but makes: its line, with "O", the box of an
// observation, and AFIP's event and observation in vexoobse.txt.
TEST_F(LostAnswerTest, ObservedGenerationIsWrittenWithItsObservations) {
  WriteFile(PathOf(issuer, "in/vexocabe.csv"), HeaderLine(3, 90));
  WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,, 1500.50 ,\r\n");
  Arm("generarRemito", "observed");
  Run(issuer, {.command = "G", .silent = "N"});
  EXPECT_EQ(Result(issuer), "1,3,,,,,PAT,O,\r\n") << Errors(issuer);
  EXPECT_EQ(Boxes(issuer),
            std::vector<std::string>{
                "MSGBOX: OPERACION RECHAZADA U OBSERVADA POR AFIP... REVISAR RESPUESTA XML"});
  EXPECT_EQ(Read(issuer, "out/vexoobse.txt"),
            "1 - Remito registrado con observaciones\r\n"
            "3021 - La distancia declarada difiere de la habitual\r\n");
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));

  // The next run starts without it.
  Run(issuer, kLookup);
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoobse.txt")));
}

// The query by request id: a number in position 10 with position 9 empty;
// anything else there is refused before anything is sent.
TEST_F(LostAnswerTest, QueryByRequestId) {
  WriteFile(PathOf(issuer, "in/vexocabe.csv"), HeaderLine(6, 91));
  WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,, 1500.50 ,\r\n");
  Run(issuer, {.command = "G"});
  const std::string generated = Result(issuer);
  Run(issuer, {.command = "C", .arg9 = Field(generated, 0)});
  const std::string by_code = Result(issuer);
  Run(issuer, {.command = "G"});  // the same request id: AFIP answers the same waybill
  ASSERT_EQ(Field(Result(issuer), 0), Field(generated, 0));
  // In testing mode the id sent is the generated one.
  Run(issuer, {.command = "C", .arg10 = "260302360000006"});
  EXPECT_EQ(Result(issuer), by_code) << Errors(issuer);

  Run(issuer, {.command = "C", .arg10 = "12A"});
  EXPECT_EQ(Errors(issuer), "POSICION 10 INVALIDA. ID REQ DEL REMITO: UN NUMERO\r\n");
  EXPECT_EQ(Result(issuer), "");
}

}  // namespace
}  // namespace e2e
