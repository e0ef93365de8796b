// SPDX-License-Identifier: Apache-2.0
#include "wsaa/ticket_store.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "base/test_env.h"
#include "core/output_files.h"
#include "run/run_reporter.h"
#include "wsaa/test_pki.h"
#include "wsaa/test_ticket.h"

namespace vexorec {
namespace {

// What a ticket has left is measured between instants: its expiration
// with its own designator (none: Argentina's time) and the machine's clock.
TEST(TicketMsLeftTest, InstantsAreCompared) {
  // The one expiry, 12:50 at -03:00, is 15:50 UTC. Every row gives a local clock with its offset,
  // and the expected value is the distance between the two instants: 00:49 on 2 March at +540
  // minutes is 15:49 UTC on 1 March, which leaves one minute.
  const std::string ticket = StoredTicketText(
      WsaaTicketAnswer("20123456789", {2024, 3, 1, 12, 50, 0, 0}, TestToken("20123456789")));
  std::string naive = ticket;
  // Cutting the six characters of -03:00 leaves a time without a zone. It must still mean 12:50 in
  // Argentina, so at 15:40 UTC ten minutes remain.
  naive.replace(naive.find("-03:00</expirationTime>"), 6, "");
  std::string utc = ticket;
  // The 18 characters of 12:50:00.000-03:00 give way to the same instant written in UTC, so a
  // clock of 12:49:59 at -03:00 is one second short of it.
  utc.replace(utc.find("12:50:00.000-03:00</expirationTime>"), 18, "15:50:00.000Z");
  const struct {
    const std::string& text;
    DateTime now;
    int offset_minutes;
    int64_t left_ms;
  } cases[] = {
      {ticket, {2024, 3, 1, 12, 41, 0, 0}, -180, 9 * 60000},
      {ticket, {2024, 3, 1, 13, 5, 0, 0}, -180, -15 * 60000},
      {ticket, {2024, 3, 1, 15, 39, 0, 0}, 0, 11 * 60000},  // a machine on UTC
      {ticket, {2024, 3, 2, 0, 49, 0, 0}, 540, 1 * 60000},  // Tokyo, the next day
      {ticket, {2024, 3, 1, 10, 50, 0, 0}, -300, 0},        // New York
      {naive, {2024, 3, 1, 15, 40, 0, 0}, 0, 10 * 60000},   // no designator
      {utc, {2024, 3, 1, 12, 49, 59, 0}, -180, 1000},
  };
  for (const auto& c : cases) {
    const std::optional<int64_t> left = TicketMsLeft(c.text, InstantMs(c.now, c.offset_minutes));
    ASSERT_TRUE(left) << c.offset_minutes;
    EXPECT_EQ(*left, c.left_ms) << c.offset_minutes << " " << c.now.hour;
  }
  // Neither a fault nor an empty text gives a number, so a caller can tell the lack of a ticket
  // from an expired one, which gives a negative value.
  EXPECT_FALSE(TicketMsLeft(StoredTicketText(WsaaFaultAnswer("Otro problema")), 0));
  EXPECT_FALSE(TicketMsLeft("", 0));
}

// The literal is split because a hex escape takes in all the hex digits that follow it: joined,
// the D and e of Desea would become part of the escape.
const char kRetry[] =
    "\xBF"
    "Desea Reintentar?";

// Runs GetAccessTicket against a simulated machine: a test sets the clock, the stored files, the
// queued WSAA answers and the user's replies, then calls Judge and looks at op, the requests made
// and the boxes shown.
class TicketStoreTest : public ::testing::Test {
 protected:
  TicketStoreTest() : run(&env) {
    Settings& s = run.s;
    s.version = "vexorec test";
    s.paths.input_folder = dir.path() + "/";
    s.params.certificate = dir.File("user.pfx");
    s.params.certificate_password = "secreto";
    s.endpoints.wsaa_url = "https://wsaa.example/ws/services/LoginCms";
    // The times in the tests are chosen around this clock. An expiry of 12:45 has four minutes
    // left and is due for renewal, while 23:00 is far beyond the ten-minute margin.
    env.now = DateTime{2024, 3, 1, 12, 41, 0, 0};
    // The per-user store of this test alone.
    env.private_folder = dir.File("private") + "/";
    env.MakeDirs(env.private_folder);
    // Queued answers are used up in order. Once the queue is empty, a login gets a ticket valid
    // until 23:00, so a test that queues nothing sees its logins succeed.
    env.http = [this](const HttpRequest&) {
      HttpResponse r;
      r.answered = true;
      if (wsaa.empty()) {
        r.body = Ticket({2024, 3, 1, 23, 0, 0, 0});
      } else {
        r.body = wsaa.front();
        wsaa.pop_front();
      }
      return r;
    };
  }
  // An empty token stands for the usual one of kCuit, which is the token that the tests expect in
  // op.
  static std::string Ticket(const DateTime& expiration, const std::string& token = "") {
    return WsaaTicketAnswer(kCuit, expiration, token.empty() ? TestToken(kCuit) : token);
  }
  // Stores an answer as the request would have stored it.
  void Store(const std::string& http_body, size_t pad_to = 0) {
    std::string text = StoredTicketText(http_body);
    // The CR LF comes on top of the padding, so a padded text has pad_to + 2 characters: 1202 for
    // kShortTicketFile, enough to be judged as a long file.
    if (text.size() < pad_to) text += "\r\n" + std::string(pad_to - text.size(), ' ');
    WriteWhole(&env, ticket, text, 0600);
  }
  bool Judge() { return GetAccessTicket(run, op, ticket, kCuit); }
  // Empties the per-user store, as if no run of the user had a ticket.
  void ForgetStore() {
    std::error_code ec;
    // Given ec, the iterator starts at its end when the folder cannot be opened, so a store that
    // does not exist yet is not an error here.
    for (const auto& e : std::filesystem::directory_iterator(env.PrivateFolder(), ec)) {
      // Only names that begin with the prefix go; other files in the private folder stay.
      if (e.path().filename().string().rfind("ticket_", 0) == 0) std::filesystem::remove(e, ec);
    }
  }
  // The user's certificate, for tests in which a ticket is requested.
  void GiveCertificate() {
    // The password must equal the one in the fixture's settings, or the key cannot be opened and
    // no login is made.
    env.WriteFile(run.s.params.certificate, MakePkcs12(SharedTestPki(), "secreto"), 0600);
  }

  static constexpr const char* kCuit = "20123456789";
  // Tests write this file through WriteTestTicket with an empty folder, kCuit and "H", and Judge
  // reads it under this name, so the two must agree.
  const std::string ticket = "vexorec_20123456789_test.tkt";
  TempDir dir;
  // run is built from the address of env, so env is declared before it and is destroyed after it.
  TestEnv env;
  ReportedRun run;
  OperationState op;
  std::deque<std::string> wsaa;
};

// With neither a ticket file nor a stored ticket, one login must be enough: its answer is written
// to the file, judged and accepted without a question.
TEST_F(TicketStoreTest, MissingFileIsRequestedThenJudged) {
  GiveCertificate();
  ASSERT_TRUE(Judge()) << testing::PrintToString(env.BoxTexts());
  EXPECT_EQ(env.http_requests.size(), 1u);
  EXPECT_EQ(op.token, TestToken(kCuit));
  EXPECT_EQ(op.sign, kTestSign);
  EXPECT_TRUE(env.boxes.empty());
  EXPECT_TRUE(env.FileExists(ticket));
}

// A new ticket is written to survive a power cut (lost, it would cost
// WSAA's ten-minute refusal): the folder's file and the user's store, and
// nothing else; a stored ticket reused writes nothing durably.
TEST_F(TicketStoreTest, ANewTicketIsWrittenDurably) {
  GiveCertificate();
  env.durable_writes.clear();
  ASSERT_TRUE(Judge());
  // The user's sealing key first, made for the store.
  ASSERT_EQ(env.durable_writes.size(), 3u) << testing::PrintToString(env.durable_writes);
  EXPECT_EQ(env.durable_writes[0], ticket);
  EXPECT_EQ(env.durable_writes[1], env.private_folder + "seal.key");
  EXPECT_EQ(env.durable_writes[2].rfind(env.private_folder + "ticket_", 0), 0u)
      << env.durable_writes[2];
  env.durable_writes.clear();
  ASSERT_TRUE(Judge());
  EXPECT_TRUE(env.durable_writes.empty()) << testing::PrintToString(env.durable_writes);
}

TEST_F(TicketStoreTest, StoredRecordedAnswerIsReusedWithoutWsaa) {
  std::string recorded;
  ASSERT_TRUE(env.ReadFile(VEXOREC_AFIP_DIR "/recorded/loginCms-ticket.xml", &recorded));
  Store(recorded);
  env.now = DateTime{2021, 8, 2, 6, 59, 0, 0};
  // The ticket names the CUIT it was given for.
  ASSERT_TRUE(GetAccessTicket(run, op, ticket, "20267565393"));
  EXPECT_TRUE(env.http_requests.empty());
  EXPECT_EQ(op.token.substr(0, 20), "PD94bWwgdmVyc2lvbj0i");
  EXPECT_EQ(op.sign.substr(0, 20), "DCqYXHrMpBB+IQPXP8vh");
}

// A ticket file that is the user's own but holds the ticket of another
// certificate, CUIT or mode is not used: with a store of the run's
// certificate and mode, only the store's ticket passes; without one (as an
// earlier version may leave the folder), WSAA's answer must name the run's
// CUIT and the WSAA of its mode. What is not used is replaced by a login.
TEST_F(TicketStoreTest, OnlyTheTicketOfTheRunsCertificateAndModeIsUsed) {
  GiveCertificate();
  // Tokens long enough for a ticket file.
  auto token = [](const char* name) { return name + std::string(1300, '.'); };
  const std::string own = Ticket({2024, 3, 1, 23, 0, 0, 0}, token("OWN"));
  const std::string other_cuit =
      WsaaTicketAnswer("30712345671", {2024, 3, 1, 23, 0, 0, 0}, token("OTHER"));
  std::string production = Ticket({2024, 3, 1, 23, 0, 0, 0}, token("PROD"));
  production.replace(production.find("CN=wsaahomo"), 11, "CN=wsaa");
  const struct {
    const char* what;
    const std::string& folder;
    bool store_holds_own;
    const char* token;  // the token used
  } cases[] = {
      {"the store's own", own, true, "OWN"},
      {"the run's own, no store", own, false, "OWN"},
      {"another CUIT's, no store", other_cuit, false, "NEW"},
      {"production's, no store", production, false, "NEW"},
      {"another certificate's, beside the store's", other_cuit, true, "OWN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetStore();
    if (c.store_holds_own) {
      env.DeleteFile(ticket);
      wsaa = {own};
      ASSERT_TRUE(Judge());
    }
    Store(c.folder);
    env.http_requests.clear();
    op = OperationState{};
    wsaa = {Ticket({2024, 3, 1, 23, 30, 0, 0}, token("NEW"))};
    ASSERT_TRUE(Judge()) << testing::PrintToString(env.BoxTexts());
    EXPECT_EQ(op.token, token(c.token));
    EXPECT_EQ(env.http_requests.size(), std::string(c.token) == "NEW" ? 1u : 0u);
  }
}

TEST_F(TicketStoreTest, ExpiryThresholds) {
  GiveCertificate();
  // Renewed with ten minutes or less left, on the machine's zone.
  const struct {
    DateTime now;
    int offset_minutes;
    DateTime expiration;  // Argentina's time
    bool renewed;
  } cases[] = {
      {{2024, 3, 1, 12, 41, 0, 0}, -180, {2024, 3, 1, 12, 50, 0, 0}, true},
      {{2024, 3, 1, 12, 40, 0, 0}, -180, {2024, 3, 1, 12, 50, 0, 0}, true},
      {{2024, 3, 1, 12, 39, 59, 999}, -180, {2024, 3, 1, 12, 50, 0, 0}, false},
      {{2024, 3, 1, 12, 58, 0, 0}, -180, {2024, 3, 1, 13, 5, 0, 0}, true},
      {{2024, 3, 1, 23, 58, 0, 0}, -180, {2024, 3, 2, 0, 5, 0, 0}, true},
      {{2024, 3, 1, 12, 41, 0, 0}, -180, {2024, 3, 1, 12, 40, 0, 0}, true},
      {{2024, 3, 1, 15, 39, 0, 0}, 0, {2024, 3, 1, 12, 50, 0, 0}, false},
      {{2024, 3, 1, 15, 41, 0, 0}, 0, {2024, 3, 1, 12, 50, 0, 0}, true},
      {{2024, 3, 2, 0, 39, 0, 0}, 540, {2024, 3, 1, 12, 50, 0, 0}, false},
      {{2024, 3, 1, 10, 41, 0, 0}, -300, {2024, 3, 1, 12, 50, 0, 0}, true},
  };
  for (const auto& c : cases) {
    env.http_requests.clear();
    env.now = c.now;
    env.utc_offset_minutes = c.offset_minutes;
    // Without this, the ticket that an earlier row obtained would be found in the per-user store
    // and used, and the count of requests would be wrong.
    ForgetStore();
    WriteTestTicket(&env, "", kCuit, "H", c.expiration);
    // The answer lasts 12 hours beyond the row's expiry, so one renewal satisfies the judgement.
    // Assigning the queue also drops the answer left by a row that did not renew.
    wsaa = {Ticket(AddSeconds(c.expiration, 12 * 3600))};
    // A fresh op makes sure that the token checked below comes from this row's judgement.
    op = OperationState{};
    ASSERT_TRUE(Judge());
    EXPECT_EQ(env.http_requests.size(), c.renewed ? 1u : 0u)
        << c.offset_minutes << " " << c.now.hour << ":" << c.now.minute;
    EXPECT_EQ(op.token, TestToken(kCuit));
  }
  // Outside debug mode a renewal is silent.
  EXPECT_TRUE(env.boxes.empty());
}

TEST_F(TicketStoreTest, DebugModeTellsOfTheRenewal) {
  GiveCertificate();
  run.s.debug = true;
  // Four minutes left is inside the margin, so the ticket is renewed. Debug mode adds a notice to
  // this, not a question, and the judgement goes on by itself.
  WriteTestTicket(&env, "", kCuit, "H", {2024, 3, 1, 12, 45, 0, 0});
  ASSERT_TRUE(Judge());
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kInform);
  EXPECT_EQ(env.boxes[0].caption, "");
  EXPECT_EQ(env.boxes[0].text, "TICKET DE ACCESO VENCIDO...\r\nSE PIDE UN NUEVO TICKET");
}

TEST_F(TicketStoreTest, ATicketHolderRefusalAsksAndRetriesOnYes) {
  GiveCertificate();
  const std::string refusal =
      WsaaFaultAnswer("El CEE ya posee un TA valido para el acceso al WSN solicitado");
  Store(refusal);
  const std::string stored = StoredTicketText(refusal);
  // The box expected below belongs to the short-file path. If the stored fault grew to 1200
  // characters, it would be judged as a failed request, with another heading.
  ASSERT_LT(stored.size(), kShortTicketFile);
  // One yes is enough: the retry deletes the refusal and logs in, and the handler's default ticket
  // ends the judgement with a single request.
  env.answers = {true};
  ASSERT_TRUE(Judge());
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kAsk);
  EXPECT_EQ(env.boxes[0].caption, "vexorec test");
  EXPECT_EQ(env.boxes[0].text,
            "TICKET DE ACCESO INCORRECTO\r\nALG\xDAN OTRO USUARIO OBTUVO HACE MINUTOS UN TICKET DE "
            "ACCESO DE LA AFIP\r\nSOLO DEJE TRASCURRIR ALREDEDOR DE 15 MINUTOS E INTENTE "
            "NUEVAMENTE\r\nEL CEE YA POSEE UN TA VALIDO PARA EL ACCESO AL WSN SOLICITADO\r\n\r\n" +
                stored + "\r\n\r\n" + kRetry);
  // The upper-cased fault stays in op even though the retry succeeded.
  EXPECT_EQ(op.ticket_error_text, "EL CEE YA POSEE UN TA VALIDO PARA EL ACCESO AL WSN SOLICITADO");
  EXPECT_EQ(env.http_requests.size(), 1u);
}

// Nobody attends the run: a refusal because a ticket was just given is
// not asked about; the run gives up, saying until when, and logs in again
// by itself once WSAA's window has passed.
TEST_F(TicketStoreTest, AnUnattendedRunLogsInAgainOnceTheRefusalWindowHasPassed) {
  GiveCertificate();
  env.attended = false;
  // A single refusal is queued, so the next login that reaches WSAA is given a ticket.
  wsaa = {WsaaFaultAnswer("El CEE ya posee un TA valido para el acceso al WSN solicitado")};
  EXPECT_FALSE(Judge());
  EXPECT_EQ(env.http_requests.size(), 1u);
  // The refusal came at 12:41:00, and kLoginRefusalWindowMs adds ten minutes.
  EXPECT_EQ(op.login_accepted_after, "01/03/2024 12:51:00");

  // One second before the window ends nothing is sent: the count of requests stays at one and the
  // instant announced does not move.
  env.now = DateTime{2024, 3, 1, 12, 50, 59, 0};
  op = OperationState{};
  EXPECT_FALSE(Judge());
  EXPECT_EQ(env.http_requests.size(), 1u);
  EXPECT_EQ(op.login_accepted_after, "01/03/2024 12:51:00");

  // The end of the window is inclusive: at exactly 12:51:00 the run logs in again.
  env.now = DateTime{2024, 3, 1, 12, 51, 0, 0};
  op = OperationState{};
  ASSERT_TRUE(Judge());
  EXPECT_EQ(env.http_requests.size(), 2u);
  EXPECT_EQ(op.token, TestToken(kCuit));
  EXPECT_EQ(op.login_accepted_after, "");
  EXPECT_TRUE(env.boxes.empty());
}

// A ticket about to expire is renewed; when WSAA refuses, the ticket, still
// valid, stays and is used.
TEST_F(TicketStoreTest, AFaultNeverReplacesAValidTicket) {
  GiveCertificate();
  // Four minutes are left, too few to avoid a renewal but enough for the ticket to be used when
  // the renewal is refused.
  WriteTestTicket(&env, "", kCuit, "H", {2024, 3, 1, 12, 45, 0, 0});
  std::string before;
  ASSERT_TRUE(env.ReadFile(ticket, &before));
  wsaa = {WsaaFaultAnswer("El CEE ya posee un TA valido para el acceso al WSN solicitado")};
  ASSERT_TRUE(Judge()) << testing::PrintToString(env.BoxTexts());
  EXPECT_EQ(env.http_requests.size(), 1u);
  EXPECT_EQ(op.token, TestToken(kCuit));
  std::string after;
  ASSERT_TRUE(env.ReadFile(ticket, &after));
  // The file must stay as it was to the byte; the refusal is not written over it.
  EXPECT_EQ(after, before);
  EXPECT_TRUE(env.boxes.empty());
}

// Another run stores a ticket while this one waits for the lock: it is read
// again under the lock and used, without a login of its own.
TEST_F(TicketStoreTest, TheTicketFileIsReadAgainUnderTheLock) {
  GiveCertificate();
  int reads = 0;
  // The first read of the ticket path finds no file. Just before the second, made under the lock,
  // the hook plays the other run and stores a ticket, so a version that did not read again would
  // show up as a request.
  env.before_read = [&](const std::string& path) {
    if (path == ticket && ++reads == 2) {
      WriteTestTicket(&env, "", kCuit, "H", {2024, 3, 1, 23, 0, 0, 0});
    }
  };
  ASSERT_TRUE(Judge());
  EXPECT_TRUE(env.http_requests.empty());
  EXPECT_EQ(op.token, TestToken(kCuit));
}

// One login per certificate: another CUIT's run with the same certificate
// file takes the user's stored ticket; another certificate logs in.
TEST_F(TicketStoreTest, OneLoginPerCertificate) {
  GiveCertificate();
  ASSERT_TRUE(Judge());
  std::string first;
  ASSERT_TRUE(env.ReadFile(ticket, &first));

  const std::string other = "vexorec_30712345671_test.tkt";
  OperationState other_op;
  ASSERT_TRUE(GetAccessTicket(run, other_op, other, "30712345671"));
  EXPECT_EQ(env.http_requests.size(), 1u);
  EXPECT_EQ(other_op.token, op.token);
  std::string copied;
  ASSERT_TRUE(env.ReadFile(other, &copied));
  EXPECT_EQ(copied, first);

  // Another certificate file, in a later run (a run reads the file once).
  env.WriteFile(run.s.params.certificate, MakePkcs12(SharedTestPki(), "otra"), 0600);
  run.certificate_file = {};
  run.s.params.certificate_password = "otra";
  other_op = OperationState{};
  ASSERT_TRUE(GetAccessTicket(run, other_op, "vexorec_20111111112_test.tkt", "20111111112"));
  EXPECT_EQ(env.http_requests.size(), 2u);
}

// No answer is queued, which counts as declining the retry. Only an accepted retry deletes the
// file, so the refusal is still there for the next run.
TEST_F(TicketStoreTest, DecliningARetryKeepsTheFile) {
  Store(WsaaFaultAnswer("El CEE ya posee un TA valido para el acceso al WSN solicitado"));
  EXPECT_FALSE(Judge());
  EXPECT_TRUE(env.http_requests.empty());
  EXPECT_TRUE(env.FileExists(ticket));
}

TEST_F(TicketStoreTest, ShortFileExplanations) {
  const struct {
    const char* fault;
    std::string explanation;
  } cases[] = {
      {"Generation time posee formato o dato invalido",
       "LA HORA Y/O FECHA Y/O ZONA HORARIA DEL EQUIPO ESTA(N) DESAJUSTADOS RESPECTO DE LA "
       "FECHA/HORA/ZONA HORARIA REAL\r\nSE SUGIERE SINCRONIZAR EL RELOJ DE WINDOWS CON EL "
       "SERVIDOR DE HORA DE LA AFIP: time.afip.gov.ar"},
      {"xml.sax.SAXParseException", ""},
  };
  for (const auto& c : cases) {
    env.boxes.clear();
    Store(WsaaFaultAnswer(c.fault));
    EXPECT_FALSE(Judge());
    ASSERT_EQ(env.boxes.size(), 1u);
    // Only the start of the box is compared, up to the first characters of the file's text. A
    // fault without an explanation leaves its line empty instead of dropping it.
    EXPECT_EQ(env.boxes[0].text.rfind("TICKET DE ACCESO INCORRECTO\r\n" + c.explanation + "\r\n" +
                                          op.ticket_error_text + "\r\n\r\n<?xml",
                                      0),
              0u)
        << env.boxes[0].text;
  }
  // An empty file has no fault text at all.
  env.boxes.clear();
  WriteWhole(&env, ticket, "", 0600);
  EXPECT_FALSE(Judge());
  // Six CR LF remain when all the parts are empty: one after the heading, one after the
  // explanation, two after the fault and two after the file's text.
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"TICKET DE ACCESO INCORRECTO\r\n\r\n\r\n\r\n"
                                                     "\r\n\r\n" +
                                                     std::string(kRetry)});
}

TEST_F(TicketStoreTest, LongFaultExplanationsKeepTheFaultAsReceived) {
  const std::string communication =
      "PROBLEMAS DE COMUNICACION CON LA AFIP\r\nREINTENTE MAS TARDE O CONTACTE A SU SOPORTE "
      "TECNICO";
  const struct {
    const char* fault;
    std::string explanation;
  } cases[] = {
      {"Certificado expirado",
       "EL CERTIFICADO DIGITAL (PFX) DE LA AFIP HA EXPIRADO\r\nPARA PODER "
       "CONTINUAR OPERANDO SE DEBE RENOVAR EL CERTIFICADO"},
      {"Computador no autorizado a acceder al servicio",
       "FALTA RELACIONAR EL ALIAS DEL CERTIFICADO DIGITAL CON EL SERVICIO WEB A CONSUMIR\r\n"
       "CONTACTE A SU SOPORTE TECNICO"},
      {"No se puede crear un canal seguro SSL/TLS",
       "EL SISTEMA OPERATIVO WINDOWS INSTALADO EN EL EQUIPO NO ES ADECUADO PARA LAS "
       "COMUNICACIONES SEGURAS CON LA AFIP\r\nCONTACTE A SU SOPORTE TECNICO"},
      {"No se puede resolver el nombre remoto", communication},
      {"Se ha terminado la conexion", communication},
      {"Otro problema", ""},
  };
  for (const auto& c : cases) {
    env.boxes.clear();
    // The padding moves the same kind of fault onto the long-file path, where the box shows the
    // fault in its own case, not upper-cased, and leaves out the file's text.
    Store(WsaaFaultAnswer(c.fault), kShortTicketFile);
    EXPECT_FALSE(Judge());
    EXPECT_EQ(env.BoxTexts(),
              std::vector<std::string>{"PROBLEMAS AL OBTENER TICKET DE ACCESO\r\n" + c.explanation +
                                       "\r\n" + c.fault + "\r\n\r\n" + kRetry});
  }
}

TEST_F(TicketStoreTest, MissingTokenSignOrExpiration) {
  const std::string good = Ticket({2024, 3, 1, 23, 0, 0, 0});
  // Renames an element by adding an X to its tags, which stand escaped in the answer. The offsets
  // 4 and 5 skip the escaped opening of a start tag and of an end tag. Each loop ends because a
  // renamed tag no longer matches.
  auto without = [&](const std::string& element) {
    std::string body = good;
    size_t pos;
    while ((pos = body.find("&lt;" + element + "&gt;")) != std::string::npos) {
      body.replace(pos + 4, element.size(), element + "X");
    }
    while ((pos = body.find("&lt;/" + element + "&gt;")) != std::string::npos) {
      body.replace(pos + 5, element.size(), element + "X");
    }
    return body;
  };
  const std::string head = std::string("PROBLEMAS AL OBTENER TICKET DE ACCESO\r\n");
  // The third row lacks the sign and also has the token's start tag renamed; the message then
  // names the sign. A missing expiration ends the call with a plain notice, without a retry
  // question.
  const struct {
    std::string body;
    std::string text;
  } cases[] = {
      {without("token"), head + "NO HAY TOKEN...\r\n\r\n" + kRetry},
      {without("sign"), head + "NO HAY SIGN...\r\n\r\n" + kRetry},
      {without("sign").replace(without("sign").find("&lt;token&gt;"), 13, "&lt;tokenX&gt;"),
       head + "NO HAY SIGN...\r\n\r\n" + kRetry},
      {without("expirationTime"), "PROBLEMAS AL OBTENER TICKET DE ACCESO..."},
  };
  for (const auto& c : cases) {
    env.boxes.clear();
    Store(c.body, kShortTicketFile);
    EXPECT_FALSE(Judge());
    EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{c.text});
  }
  EXPECT_TRUE(env.http_requests.empty());
}

TEST_F(TicketStoreTest, AFailedRequestEndsTheJudgement) {
  GiveCertificate();
  env.http = [](const HttpRequest&) {
    HttpResponse r;
    r.unreachable = true;
    return r;
  };
  EXPECT_FALSE(Judge());
  // The single box is the one about the connection; the judgement adds none of its own. As there
  // was no answer, no ticket file is created either.
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].text.rfind("NO HAY CONEXION CON EL SERVIDOR DE AUTENTICACION", 0), 0u);
  EXPECT_FALSE(env.FileExists(ticket));
}

TEST_F(TicketStoreTest, RenewalsThatKeepYieldingExpiredTicketsStop) {
  GiveCertificate();
  const std::string expired = Ticket({2024, 3, 1, 12, 0, 0, 0});
  // Five expired answers are more than the three logins allowed, so the queue cannot run dry and
  // let the handler's valid default ticket hide an endless renewal.
  wsaa = {expired, expired, expired, expired, expired};
  Store(expired);
  EXPECT_FALSE(Judge());
  EXPECT_EQ(env.http_requests.size(), 3u);
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"PROBLEMAS AL OBTENER TICKET DE ACCESO..."});
  // The token of an expired ticket must not be left in op when the call fails.
  EXPECT_EQ(op.token, "");
}

}  // namespace
}  // namespace vexorec
