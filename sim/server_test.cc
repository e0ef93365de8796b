#include "server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "state.h"
#include "test_harness.h"
#include "xml.h"

extern char** environ;

namespace afipsim {
namespace {

const char kDummyAction[] = "http://ar.gob.afip.wsremcarne/RemCarneService/dummy";
const char kDummyRequest[] =
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soapenv:Header/><soapenv:Body/></soapenv:Envelope>";

class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { harness_ = new SimHarness(); }
  static void TearDownTestSuite() {
    delete harness_;
    harness_ = nullptr;
  }
  SimHarness& h() { return *harness_; }
  HttpReply Dummy() { return HttpPost(h().rec_url(), kDummyRequest, kDummyAction, h().ca()); }
  static SimHarness* harness_;
};

SimHarness* ServerTest::harness_ = nullptr;

// AFIP's answers come chunked with a session cookie; REC's also name
// Undertow and close the connection. With the content-length option the
// answers carry a length on a kept-alive connection. A client that sends
// its cookie back keeps it and is answered alike.
TEST_F(ServerTest, AnswersTravelAsAfipsDo) {
  ServerOptions options;
  options.content_length = true;
  SimHarness plain(options);
  const std::vector<std::string> kAfipRec = {"Transfer-Encoding: chunked",
                                             "Set-Cookie: JSESSIONID=", "X-Powered-By: Undertow/1",
                                             "Connection: close"};
  const std::vector<std::string> kPlain = {"Content-Length: ", "Keep-Alive: "};
  struct Case {
    const char* name;
    SimHarness* sim;
    bool rec;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"REC", &h(), true, kAfipRec, kPlain},
      {"WSAA",
       &h(),
       false,
       {"Transfer-Encoding: chunked", "Set-Cookie: JSESSIONID="},
       {"X-Powered-By", "Connection: close", "Content-Length"}},
      {"REC with lengths",
       &plain,
       true,
       kPlain,
       {"Transfer-Encoding", "Set-Cookie", "X-Powered-By", "Connection: close"}},
      {"WSAA with lengths",
       &plain,
       false,
       kPlain,
       {"Transfer-Encoding", "Set-Cookie", "X-Powered-By", "Connection: close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply r = c.rec ? HttpPost(c.sim->rec_url(), kDummyRequest, kDummyAction, c.sim->ca())
                        : HttpPost(c.sim->wsaa_url(), "<x/>", "None", c.sim->ca());
    EXPECT_EQ(r.curl_code, 0);
    EXPECT_EQ(r.content_type, "text/xml;charset=utf-8");
    for (const std::string& h : c.present) EXPECT_NE(r.headers.find(h), std::string::npos) << h;
    for (const std::string& h : c.absent) EXPECT_EQ(r.headers.find(h), std::string::npos) << h;
  }
  HttpReply fresh = Dummy();
  HttpReply again =
      HttpPost(h().rec_url(), kDummyRequest, kDummyAction, h().ca(), {"Cookie: JSESSIONID=0A1B2C"});
  EXPECT_NE(again.headers.find("Set-Cookie: JSESSIONID=0A1B2C;"), std::string::npos);
  EXPECT_EQ(again.body, fresh.body);
  EXPECT_EQ(FirstText(again.body, "appserver"), "OK");
}

TEST_F(ServerTest, EveryFaultKindIsInjectedForTheArmedCallsOnly) {
  struct Case {
    const char* query;
    std::function<void(const HttpReply&)> check;
  };
  const Case cases[] = {
      {"kind=close", [](const HttpReply& r) { EXPECT_NE(r.curl_code, 0); }},
      {"kind=delay&seconds=1",
       [](const HttpReply& r) { EXPECT_EQ(FirstText(r.body, "appserver"), "OK"); }},
      {"kind=http500",
       [](const HttpReply& r) {
         EXPECT_EQ(r.status, 500);
         EXPECT_EQ(r.content_type.rfind("text/html", 0), 0u);
       }},
      {"kind=empty",
       [](const HttpReply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_TRUE(r.body.empty());
       }},
      {"kind=soapfault&faultstring=Ca%C3%ADdo",
       [](const HttpReply& r) {
         EXPECT_EQ(r.status, 500);
         EXPECT_EQ(FirstText(r.body, "faultcode"), "S:Server");
         EXPECT_EQ(FirstText(r.body, "faultstring"), "Caído");
       }},
      {"kind=truncate",
       [](const HttpReply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_FALSE(r.body.empty());
         EXPECT_FALSE(ParseXml(r.body));
       }},
      {"kind=errors&codes=4030,170:Otro%20texto",
       [](const HttpReply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(AllTexts(r.body, "codigo"), (std::vector<std::string>{"4030", "170"}));
         EXPECT_EQ(AllTexts(r.body, "descripcion")[1], "Otro texto");
         EXPECT_EQ(FirstText(r.body, "descripcion").rfind("Error: 219379.", 0), 0u);
       }},
      {"kind=huge",
       [](const HttpReply& r) {
         EXPECT_GE(r.body.size(), kHugeAnswerBytes);
         EXPECT_NE(r.body.find("<appserver>OK</appserver>"), std::string::npos);
       }},
      {"kind=latin1",
       [](const HttpReply& r) {
         // AFIP's dummy answer names its version with an accented letter.
         EXPECT_EQ(r.content_type, "text/xml;charset=utf-8");
         EXPECT_NE(r.body.find("Versi\xF3n"), std::string::npos);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(h().Admin(std::string("/admin/fault?op=dummy&") + c.query), "OK\n");
    c.check(Dummy());
    EXPECT_EQ(FirstText(Dummy().body, "appserver"), "OK") << "only the armed call fails";
  }
}

TEST_F(ServerTest, FaultCountAndWsaaFaults) {
  h().Admin("/admin/fault?op=*&kind=empty&count=2");
  EXPECT_TRUE(Dummy().body.empty());
  EXPECT_TRUE(Dummy().body.empty());
  EXPECT_FALSE(Dummy().body.empty());

  h().Admin("/admin/fault?op=loginCms&kind=soapfault");
  HttpReply r = HttpPost(h().wsaa_url(), LoginEnvelope("AAAA"), "None", h().ca());
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(FirstText(r.body, "faultcode"), "ns1:wsn.unavailable");
  EXPECT_EQ(FirstText(r.body, "exceptionName"), "gov.afip.desein.dvadac.sua.view.wsaa.LoginFault");
}

TEST_F(ServerTest, AdminRefusesWhatItCannotDo) {
  for (const char* target :
       {"/admin/fault?op=dummy&kind=explode", "/admin/fault?kind=close",
        "/admin/fault?op=dummy&kind=delay", "/admin/fault?op=dummy&kind=errors&codes=abc",
        "/admin/clock?now=ayer"}) {
    SCOPED_TRACE(target);
    std::string reply, error;
    EXPECT_FALSE(CallAdmin(h().sim().base_url(), h().ca(), "POST", target, &reply, &error));
    EXPECT_NE(error.find("400"), std::string::npos);
  }
}

TEST_F(ServerTest, ClockCanBeSetThroughTheAdminInterface) {
  int64_t before = h().now_ms();
  h().Admin("/admin/clock?now=2024-03-01%2012:00:00");
  EXPECT_EQ(h().now_ms(), *ParseLocalTime("2024-03-01 12:00:00"));
  h().sim().clock().SetFixed(before);
}

TEST_F(ServerTest, MalformedRequestsGetASoapFault) {
  const std::string soap11 = "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"";
  struct Case {
    const char* name;
    std::string body;
    const char* action;
    const char* faultcode;
  };
  const Case cases[] = {
      {"not XML", "<<no", kDummyAction, "S:Client"},
      {"entity definitions",
       "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaa\">]><s:Envelope " +
           soap11 + "><s:Body>&a;</s:Body></s:Envelope>",
       kDummyAction, "S:Client"},
      {"SOAP 1.2",
       "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>",
       kDummyAction, "S:VersionMismatch"},
      {"unknown operation",
       "<s:Envelope " + soap11 + "><s:Body><x:borrarTodo xmlns:x=\"urn:x\"/></s:Body></s:Envelope>",
       kDummyAction, "S:Client"},
      {"action of another operation",
       "<s:Envelope " + soap11 +
           "><s:Body><r:consultarTiposEstadoRequest "
           "xmlns:r=\"http://ar.gob.afip.wsremcarne/RemCarneService/\"/></s:Body></s:Envelope>",
       kDummyAction, "S:Client"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply r = HttpPost(h().rec_url(), c.body, c.action, h().ca());
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(FirstText(r.body, "faultcode"), c.faultcode) << r.body;
  }
}

TEST_F(ServerTest, WsdlsAreServedWithTheSimulatorsAddress) {
  for (const std::string& url : {h().rec_url(), h().wsaa_url()}) {
    SCOPED_TRACE(url);
    HttpReply r = HttpGet(url + "?wsdl", h().ca());
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("location=\"" + url + "\""), std::string::npos);
    EXPECT_EQ(r.body.find("location=\"https://wsaahomo"), std::string::npos);
    EXPECT_EQ(r.body.find("location=\"https://fwshomo"), std::string::npos);
    EXPECT_TRUE(ParseXml(r.body));
  }
}

TEST(PlainHttpTest, ServesAndDropsConnectionsToo) {
  ServerOptions options;
  options.http = true;
  SimHarness h(options);
  EXPECT_EQ(h.sim().Facts()[3], "CA -");
  HttpReply normal = HttpPost(h.rec_url(), kDummyRequest, kDummyAction, "");
  EXPECT_EQ(FirstText(normal.body, "appserver"), "OK");
  h.Admin("/admin/fault?op=dummy&kind=close");
  HttpReply dropped = HttpPost(h.rec_url(), kDummyRequest, kDummyAction, "");
  EXPECT_NE(dropped.curl_code, 0);
  EXPECT_EQ(dropped.status, 0);
}

// Runs a program to its end; its exit status, its standard output in *out.
int RunProgram(const std::vector<std::string>& args, std::string* out = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (out) *out = text;
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The afip-sim program serving in the background; its printed facts.
class SimProcess {
 public:
  explicit SimProcess(const std::string& state) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {
        AFIP_SIM_BINARY,          "serve", "--listen", "127.0.0.1:0", "--state", state,
        "--ticket-reuse-minutes", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[4096];
    while (fgets(line, sizeof line, out) != nullptr) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (text == "READY") break;
      size_t space = text.find(' ');
      facts_[text.substr(0, space)] = text.substr(space + 1);
    }
    fclose(out);
  }
  ~SimProcess() { Stop(); }
  // Ends the server with SIGTERM; its exit status.
  int Stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }
  std::string fact(const std::string& name) { return facts_[name]; }

 private:
  pid_t pid_ = 0;
  int status_ = -1;
  std::map<std::string, std::string> facts_;
};

TEST(ProgramTest, StockClientWithOpensslRunsAWaybillAcrossRestarts) {
  TempDir dir;
  std::string state = dir.path() + "/state";
  std::string code;
  {
    SimProcess sim(state);
    ASSERT_FALSE(sim.fact("URL").empty());
    EXPECT_EQ(sim.fact("CA"), state + "/ca.pem");
    EXPECT_EQ(sim.fact("WSAA"), sim.fact("URL") + "/ws/services/LoginCms");
    std::string endpoint;
    ASSERT_TRUE(ReadFile(state + "/endpoint.txt", &endpoint));
    EXPECT_NE(endpoint.find("REC " + sim.fact("REC") + "\n"), std::string::npos);

    std::string pfx = dir.path() + "/cert.pfx", pass = dir.path() + "/pass.txt";
    ASSERT_TRUE(WriteFile(pass, "s3creta\n", true));
    ASSERT_EQ(RunProgram({AFIP_SIM_BINARY, "issue-cert", "--state", state, "--cuit", "20111111112",
                          "--alias", "erp", "--out", pfx, "--password-file", pass}),
              0);
    std::string crt = dir.path() + "/cert.crt", key = dir.path() + "/cert.key";
    ASSERT_EQ(RunProgram({"openssl", "pkcs12", "-in", pfx, "-passin", "file:" + pass, "-clcerts",
                          "-nokeys", "-out", crt}),
              0);
    ASSERT_EQ(RunProgram({"openssl", "pkcs12", "-in", pfx, "-passin", "file:" + pass, "-nocerts",
                          "-nodes", "-out", key}),
              0);
    int64_t now = std::time(nullptr) * 1000LL;
    std::string tra = dir.path() + "/tra.xml", signed_der = dir.path() + "/tra.cms";
    ASSERT_TRUE(
        WriteFile(tra, MakeTra(LocalXsTime(now - 3600000), LocalXsTime(now + 3600000)), false));
    ASSERT_EQ(
        RunProgram({"openssl", "cms", "-sign", "-in", tra, "-signer", crt, "-inkey", key,
                    "-nodetach", "-binary", "-md", "sha1", "-outform", "DER", "-out", signed_der}),
        0);
    std::string der;
    ASSERT_TRUE(ReadFile(signed_der, &der));
    HttpReply login =
        HttpPost(sim.fact("WSAA"), LoginEnvelope(Base64Encode(der)), "None", sim.fact("CA"));
    ASSERT_EQ(login.status, 200) << login.body;
    std::string inner = FirstText(login.body, "loginCmsReturn");
    Ticket t{FirstText(inner, "token"), FirstText(inner, "sign")};

    std::string body =
        "<idReq>1</idReq><remito><tipoComprobante>995</tipoComprobante>"
        "<tipoMovimiento>ENV</tipoMovimiento><puntoEmision>1</puntoEmision>"
        "<cuitTitularMercaderia>20111111112</cuitTitularMercaderia><viaje>"
        "<cuitTransportista>20111111112</cuitTransportista><fechaInicioViaje>2024-03-01"
        "</fechaInicioViaje><distanciaKm>10</distanciaKm><vehiculo><dominioVehiculo>AA000AA"
        "</dominioVehiculo></vehiculo></viaje><arrayMercaderias><mercaderia><orden>1</orden>"
        "<codTipoProd>10.1</codTipoProd><kilos>100</kilos></mercaderia></arrayMercaderias>"
        "</remito>";
    HttpReply generated =
        HttpPost(sim.fact("REC"), RecEnvelope("generarRemito", t, "20111111112", body),
                 "http://ar.gob.afip.wsremcarne/RemCarneService/generarRemito", sim.fact("CA"));
    EXPECT_EQ(FirstText(generated.body, "estado"), "EMI") << generated.body;
    code = FirstText(generated.body, "codRemito");

    std::string reply;
    ASSERT_EQ(
        RunProgram({AFIP_SIM_BINARY, "fault", "--state", state, "--op", "dummy", "--kind", "empty"},
                   &reply),
        0);
    EXPECT_EQ(reply, "OK\n");
    HttpReply dummy = HttpPost(sim.fact("REC"), kDummyRequest, kDummyAction, sim.fact("CA"));
    EXPECT_EQ(dummy.status, 200);
    EXPECT_TRUE(dummy.body.empty());
    EXPECT_EQ(sim.Stop(), 0);

    // The waybill outlives the server; the ticket too (same signing key).
    SimProcess again(state);
    HttpReply queried = HttpPost(
        again.fact("REC"),
        RecEnvelope("consultarRemito", t, "20111111112", "<codRemito>" + code + "</codRemito>"),
        "http://ar.gob.afip.wsremcarne/RemCarneService/consultarRemito", again.fact("CA"));
    EXPECT_EQ(FirstText(queried.body, "estado"), "EMI") << queried.body;
    EXPECT_EQ(FirstText(queried.body, "codRemito"), code);
  }
}

}  // namespace
}  // namespace afipsim
