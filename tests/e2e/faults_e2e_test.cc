// SPDX-License-Identifier: Apache-2.0
// Hostile and failing servers, damaged ticket files and folders that cannot
// be written, through the real vexorec against afip-sim: every run ends
// normally (exit status 0) within the exchange time-out, tells what
// happened with its boxes and error line, and leaves the files of earlier
// steps (the stored ticket, the input files) as they were.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "afip_sim.h"
#include "harness.h"

namespace {

using e2e::ReadFile;

constexpr char kCuit[] = "20123456786";
constexpr char kNow[] = "2026-03-02 10:00:00";
// Seconds one exchange may take in these runs, and the longest a run may
// last before the harness kills it (a hang).
constexpr int kExchangeSeconds = 3;
constexpr int kRunLimitSeconds = kExchangeSeconds + 8;

constexpr char kTicketFile[] = "out/vexorec_20123456786_test.tkt";
constexpr char kResponseFile[] = "in/respuestarec_20123456786.xml";

// Box texts as the box log writes them (JSON: CR LF as \r\n).
constexpr char kRecUnreachable[] =
    R"(NO HAY CONEXION CON EL SERVIDOR DE NEGOCIOS DE LA AFIP\r\nCausas posibles:)";
constexpr char kRecBroken[] =
    R"(ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE NEGOCIOS DE LA AFIP\r\n)";
constexpr char kWsaaUnreachable[] =
    R"(NO HAY CONEXION CON EL SERVIDOR DE AUTENTICACION DE LA AFIP\r\nCausas posibles:)";
constexpr char kWsaaBroken[] =
    R"(ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE AUTENTICACION DE LA AFIP\r\n)";
constexpr char kUndetermined[] = "ERROR INDETERMINADO... REVISAR XML RESPUESTA";
constexpr char kUndeterminedLine[] = "ERROR INDETERMINADO... REVISAR XML RESPUESTA\r\n";
// The error line of an exchange that got no answer, before its URL.
constexpr char kRecBrokenLine[] =
    "ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE NEGOCIOS DE LA AFIP: ";
constexpr char kWsaaBrokenLine[] =
    "ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE AUTENTICACION DE LA AFIP: ";
constexpr char kWsaaUnreachableLine[] =
    "NO HAY CONEXION CON EL SERVIDOR DE AUTENTICACION DE LA AFIP: ";
constexpr char kMalformedLine[] =
    "RESPUESTA XML MAL FORMADA... REVISAR in/respuestarec_20123456786.xml\r\n";
constexpr char kNoTicket[] = R"(PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR...)";
constexpr char kNoTicketLine[] = "PROBLEMAS CON EL TICKET DE ACCESO\r\n";
// The service's answer to the last-waybill query of a point that has none.
constexpr char kNothingFoundLine[] = "4010 - No se encontr\xA2 informaci\xA2n\r\n";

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

// True when every text in `expected` begins one of the boxes, in order.
::testing::AssertionResult BoxesBegin(const std::vector<std::string>& boxes,
                                      const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& want : expected) {
    while (at < boxes.size() && boxes[at].rfind(want, 0) != 0) ++at;
    if (at == boxes.size()) {
      std::string shown;
      for (const std::string& b : boxes) shown += "\n  " + b.substr(0, 160);
      return ::testing::AssertionFailure() << "no box starting \"" << want << "\" in:" << shown;
    }
    ++at;
  }
  return ::testing::AssertionSuccess();
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.ok()) << ReadFile(sim.state() + "/serve.log");
    e2e::MakeDir(dir / "in");
    e2e::MakeDir(dir / "out");
    ASSERT_TRUE(sim.IssueCert(kCuit, "faults", dir / "cert.pfx", "clave"));
  }

  // Runs vexorec with the parameter list `list` (after the certificate
  // password), not silent, so that every outcome box is logged.
  e2e::Outcome Run(const std::string& list, std::map<std::string, std::string> extra = {},
                   const std::string& in = "in", const std::string& out = "out") {
    auto env = sim.ClientEnv();
    env["VEXOREC_NOW"] = std::string(kNow) + ".000";
    env["VEXOREC_TIMEOUT"] = std::to_string(kExchangeSeconds);
    env["XDG_RUNTIME_DIR"] = dir.path();
    env["VEXOREC_BOXES"] = dir / "boxes.jsonl";
    for (const auto& [k, v] : extra) env[k] = v;
    std::remove((dir / "boxes.jsonl").c_str());
    return e2e::RunProgram({VEXOREC_BINARY, "0,,cert.pfx,N," + in + "," + out + ",clave," + list},
                           dir.path(), env, kRunLimitSeconds);
  }

  // The texts of the boxes of the last run, as the box log holds them.
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const std::string& line : e2e::Lines(ReadFile(dir / "boxes.jsonl"))) {
      size_t start = line.find("\"text\":\"");
      size_t end = line.rfind("\",\"answer\"");
      if (start == std::string::npos) continue;
      start += 8;
      texts.push_back(line.substr(start, end == std::string::npos ? 0 : end - start));
    }
    return texts;
  }

  std::string Out(const std::string& name) { return ReadFile(dir / ("out/" + name)); }

  bool Arm(const std::string& op, const std::string& kind, const std::string& seconds = "") {
    std::vector<std::string> args = {"--op", op, "--kind", kind};
    if (!seconds.empty()) args.insert(args.end(), {"--seconds", seconds});
    return sim.Fault(args);
  }

  e2e::AfipSim sim{{"--now", kNow}};
  e2e::Folder dir;
};

// A REC call that fails in any way after the ticket was stored: the run
// ends with the transport's box (if any) and the query's undetermined
// answer, writes no result, an answer that arrived but is not whole XML
// (empty, cut off) leaves its error line, and the stored ticket is reused afterwards
// (the simulator, like AFIP, would refuse a second ticket so soon).
TEST_F(FaultTest, RecFailuresEndInTheUndeterminedAnswerAndKeepTheTicket) {
  ASSERT_EQ(Run("U,,,1").exit_code, 0);
  ASSERT_EQ(Out("vexoerro.txt"), kNothingFoundLine);
  const std::string ticket = ReadFile(dir / kTicketFile);
  ASSERT_GT(ticket.size(), 1200u);

  struct Case {
    const char* kind;
    std::vector<std::string> boxes;
    const char* response;  // start of the response file
    const char* errors;    // the error file ("" when absent), or its start
  };
  // A read-only call whose answer never came tells the server and its URL.
  const std::string broken_line =
      std::string(kRecBrokenLine) + e2e::ClientHost(sim.rec_url()) + ": ";
  const std::string late = std::to_string(kExchangeSeconds + 2);
  const Case cases[] = {
      {"close", {kRecBroken, kUndetermined}, "ERROR\x1a", kRecBrokenLine},
      {"delay",
       {std::string(kRecBroken) + "Operation timed out", kUndetermined},
       "ERROR\x1a",
       kRecBrokenLine},
      // An HTML page that is well-formed XML: the undetermined answer's line.
      {"http500", {kUndetermined}, "<html>", kUndeterminedLine},
      {"empty", {"Error;Respuesta VACIA", kUndetermined}, "\x1a", kMalformedLine},
      {"truncate", {kUndetermined}, "<?xml", kMalformedLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(
        Arm("consultarUltimoRemitoEmitido", c.kind, c.kind == std::string("delay") ? late : ""));
    e2e::Outcome o = Run("U,,,1");
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_TRUE(BoxesBegin(Boxes(), c.boxes));
    EXPECT_FALSE(e2e::Exists(dir / "out/vexocae.csv"));
    if (c.errors == kRecBrokenLine) {
      EXPECT_EQ(ReadFile(dir / "out/vexoerro.txt").rfind(broken_line, 0), 0u)
          << ReadFile(dir / "out/vexoerro.txt");
    } else {
      EXPECT_EQ(ReadFile(dir / "out/vexoerro.txt"), c.errors);
    }
    EXPECT_EQ(ReadFile(dir / kResponseFile).rfind(c.response, 0), 0u);
    EXPECT_EQ(ReadFile(dir / kTicketFile), ticket);
  }

  // The ticket still serves once the server answers again.
  ASSERT_EQ(Run("U,,,1").exit_code, 0);
  EXPECT_EQ(Out("vexoerro.txt"), kNothingFoundLine);
  EXPECT_EQ(ReadFile(dir / kTicketFile), ticket);
}

// A 20 MB answer is read whole, and an answer in ISO-8859-1 that claims to
// be UTF-8 loses only its accented letters: each becomes one '?', and the
// markup after it is kept.
TEST_F(FaultTest, HugeAndMisencodedAnswersAreReadLikeAnyOther) {
  ASSERT_TRUE(Arm("consultarUltimoRemitoEmitido", "huge"));
  e2e::Outcome o = Run("U,,,1");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_GT(ReadFile(dir / kResponseFile).size(), 20u << 20);
  EXPECT_EQ(Out("vexoerro.txt"), kNothingFoundLine);

  ASSERT_TRUE(Arm("consultarUltimoRemitoEmitido", "latin1"));
  o = Run("U,,,1");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Out("vexoerro.txt"), "4010 - No se encontr? informaci?n\r\n");
  EXPECT_TRUE(BoxesBegin(Boxes(), {R"(ERROR : 4010\r\nNo se encontr? informaci?n)"}));
}

// A failing generate leaves the ERP's input files as they were, so the
// same waybill can be sent again.
TEST_F(FaultTest, FailedGenerateKeepsItsInputForTheNextRun) {
  const std::string header =
      "1,5,30712345671,,MI,1,30500000003,0,1,20111111112,,20260302,120,"
      "AB123CD,1,ENV,0\r\n";
  const std::string items = "1.1,,1500.50,10\r\n";
  e2e::WriteFile(dir / "in/vexocabe.csv", header);
  e2e::WriteFile(dir / "in/vexoitem.csv", items);
  ASSERT_TRUE(Arm("generarRemito", "close"));
  e2e::Outcome o = Run("G");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(BoxesBegin(Boxes(), {kRecBroken, kUndetermined}));
  EXPECT_FALSE(e2e::Exists(dir / "out/vexocae.csv"));
  EXPECT_EQ(ReadFile(dir / "in/vexocabe.csv"), header);
  EXPECT_EQ(ReadFile(dir / "in/vexoitem.csv"), items);

  ASSERT_EQ(Run("G").exit_code, 0);
  EXPECT_EQ(Out("vexocae.csv"), "1,5,,,,,PAT,A,\r\n") << Out("vexoerro.txt");
}

// No REC server at all: the no-connection box, then the undetermined
// answer.
TEST_F(FaultTest, RefusedRecConnection) {
  e2e::Outcome o = Run("U,,,1", {{"VEXOREC_REC_URL", RefusingUrl("/wsremcarne/RemCarneService")}});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(BoxesBegin(Boxes(), {kRecUnreachable, kUndetermined}));
  EXPECT_FALSE(e2e::Exists(dir / "out/vexocae.csv"));
  EXPECT_GT(ReadFile(dir / kTicketFile).size(), 1200u);  // the ticket step had succeeded
}

// WSAA failing while a ticket is needed: its own box, then the set-up's
// box and error line; no operation is sent. An answer that never arrived
// leaves no ticket file; an answer that did (an HTML page) is stored and
// judged, as every WSAA answer is.
TEST_F(FaultTest, WsaaFailuresStopTheRunBeforeTheOperation) {
  struct Case {
    const char* kind;
    std::vector<std::string> boxes;
    bool stored;
    const char* second_line;  // the start of the line after kNoTicketLine, or ""
  };
  const std::string late = std::to_string(kExchangeSeconds + 2);
  const Case cases[] = {
      {"refused", {kWsaaUnreachable, kNoTicket}, false, kWsaaUnreachableLine},
      {"close", {kWsaaBroken, kNoTicket}, false, kWsaaBrokenLine},
      {"delay",
       {std::string(kWsaaBroken) + "Operation timed out", kNoTicket},
       false,
       kWsaaBrokenLine},
      {"empty", {R"(ERROR\r\nrespuesta VACIA)", kNoTicket}, false, ""},
      {"http500", {R"(TICKET DE ACCESO INCORRECTO\r\n)", kNoTicket}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::remove((dir / kTicketFile).c_str());
    std::map<std::string, std::string> extra;
    if (c.kind == std::string("refused")) {
      extra["VEXOREC_WSAA_URL"] = RefusingUrl("/ws/services/LoginCms");
    } else {
      ASSERT_TRUE(Arm("loginCms", c.kind, c.kind == std::string("delay") ? late : ""));
    }
    e2e::Outcome o = Run("U,,,1", extra);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_TRUE(BoxesBegin(Boxes(), c.boxes));
    if (*c.second_line == '\0') {
      EXPECT_EQ(Out("vexoerro.txt"), kNoTicketLine);
    } else {
      // Which server and URL could not be had.
      const std::string url =
          extra.empty() ? e2e::ClientHost(sim.wsaa_url()) : extra["VEXOREC_WSAA_URL"];
      EXPECT_EQ(Out("vexoerro.txt").rfind(kNoTicketLine + std::string(c.second_line) + url, 0), 0u)
          << Out("vexoerro.txt");
    }
    EXPECT_FALSE(e2e::Exists(dir / kResponseFile));
    EXPECT_EQ(e2e::Exists(dir / kTicketFile), c.stored);
  }
}

// An expired ticket whose renewal fails stays as it was.
TEST_F(FaultTest, ExpiredTicketSurvivesAFailedRenewal) {
  ASSERT_EQ(Run("U,,,1").exit_code, 0);
  const std::string ticket = ReadFile(dir / kTicketFile);
  ASSERT_TRUE(Arm("loginCms", "close"));
  // Tickets live 12 hours.
  e2e::Outcome o = Run("U,,,1", {{"VEXOREC_NOW", "2026-03-03 09:00:00.000"}});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(BoxesBegin(Boxes(), {kWsaaBroken, kNoTicket}));
  EXPECT_EQ(ReadFile(dir / kTicketFile), ticket);
}

// A stored ticket file that is cut short or holds binary bytes is refused
// with the ticket store's question; No ends the run with the set-up's error
// line, Yes deletes it and asks WSAA for a new one.
TEST_F(FaultTest, DamagedTicketFilesAreRefusedAndReplacedOnRequest) {
  ASSERT_EQ(Run("U,,,1").exit_code, 0);
  const std::string ticket = ReadFile(dir / kTicketFile);
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) % 256);
  struct Case {
    const char* name;
    std::string content;
    const char* question;
  };
  const Case cases[] = {
      {"truncated", ticket.substr(0, 700), R"(TICKET DE ACCESO INCORRECTO\r\n)"},
      {"binary", binary, R"(PROBLEMAS AL OBTENER TICKET DE ACCESO\r\nNO HAY SIGN...)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::WriteFile(dir / kTicketFile, c.content);
    e2e::RemoveSharedTickets(dir.path());  // else the user's other copy is taken
    e2e::Outcome o = Run("U,,,1");
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_TRUE(BoxesBegin(Boxes(), {c.question, kNoTicket}));
    EXPECT_EQ(Out("vexoerro.txt"), kNoTicketLine);
    EXPECT_EQ(ReadFile(dir / kTicketFile), c.content);
  }
  // Yes: the file is deleted and a new ticket asked for. Thirteen hours
  // later, so that the first ticket has expired and WSAA grants another.
  const std::string later = "2026-03-02 23:00:00";
  ASSERT_EQ(e2e::RunProgram({AFIP_SIM_BINARY, "clock", "--state", sim.state(), "--now", later},
                            sim.state(), {})
                .exit_code,
            0);
  e2e::Outcome o = Run("U,,,1", {{"VEXOREC_ANSWERS", "Y"}, {"VEXOREC_NOW", later + ".000"}});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(Out("vexoerro.txt"), kNothingFoundLine);
  EXPECT_GT(ReadFile(dir / kTicketFile).size(), 1200u);
  EXPECT_NE(ReadFile(dir / kTicketFile), ticket);
}

// Folders that cannot be written even by root: a path whose parent is a
// regular file (permission bits do not stop root; ENOTDIR does). An input
// folder there, once the ticket is stored, stops the operation before it
// sends anything. An output folder there cannot keep a ticket, so the
// set-up stops with its box (its error line cannot be written either).
TEST_F(FaultTest, FoldersThatCannotBeWritten) {
  e2e::WriteFile(dir / "plain", "not a folder\r\n");

  ASSERT_EQ(Run("U,,,1").exit_code, 0);  // the ticket and certificate files, once
  e2e::Outcome o = Run("U,,,1", {}, "plain/in", "out");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(BoxesBegin(Boxes(), {"NO SE PUDO CREAR plain/in/pedidorec_20123456786.xml"}));
  EXPECT_FALSE(e2e::Exists(dir / "out/vexocae.csv"));
  EXPECT_GT(ReadFile(dir / kTicketFile).size(), 1200u);

  // An output folder that cannot be had: nothing is sent, and the exit
  // status says that no file there is this run's.
  o = Run("U,,,1", {}, "in", "plain/out");
  EXPECT_EQ(o.exit_code, 2) << o.err;
  EXPECT_TRUE(BoxesBegin(
      Boxes(), {"ERROR    3 PATH NOT FOUND\\r\\nAL BLOQUEAR ARCHIVO plain/out/vexorec.lock"}));
  EXPECT_EQ(ReadFile(dir / "plain"), "not a folder\r\n");
}

}  // namespace
