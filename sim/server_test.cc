// SPDX-License-Identifier: Apache-2.0
#include "server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <cstring>
#include <memory>
#include <regex>

#include "state.h"
#include "test_harness.h"
#include "xml.h"

namespace afipsim {
namespace {

// The tests share one running server, so its clock and armed faults carry over from one to the
// next. A test must use up the faults it arms and put the clock back. Tests that need other
// options build a SimHarness of their own.
class ServerTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once for the suite but makes a new ServerTest object for each test, so
  // the harness has to be static to outlast them.
  static void SetUpTestSuite() { harness_ = new SimHarness(); }
  static void TearDownTestSuite() {
    delete harness_;
    harness_ = nullptr;
  }
  SimHarness& h() { return *harness_; }
  // This is a real call to the dummy operation, so it uses up one count of a fault armed for it.
  HttpReply Dummy() { return HttpPost(h().rec_url(), kDummyRequest, kDummyAction, h().ca()); }
  static SimHarness* harness_;
};

SimHarness* ServerTest::harness_ = nullptr;

// AFIP's answers come chunked with a session cookie; REC's also name
// Undertow and close the connection. With the content-length option the
// answers carry a length on a kept-alive connection. A client that sends
// its cookie back keeps it and is answered alike.
TEST_F(ServerTest, AnswersTravelAsAfipsDo) {
  // The option is fixed when a server is created, so comparing both styles takes a second server
  // beside the shared one. It must outlive the cases below, which point to it.
  ServerOptions options;
  options.content_length = true;
  SimHarness plain(options);
  const std::vector<std::string> kAfipRec = {"Transfer-Encoding: chunked",
                                             "Set-Cookie: JSESSIONID=", "X-Powered-By: Undertow/1",
                                             "Connection: close"};
  const std::vector<std::string> kPlain = {"Content-Length: ", "Keep-Alive: "};
  // The strings of both lists are looked for anywhere in the raw headers. Values that vary are
  // therefore cut off, as in "Content-Length: " without its number.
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
    // "<x/>" is no login request. These rows look at the transport and the headers and leave the
    // status unchecked, so a fault answer serves them as well as a ticket would.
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
  // The semicolon ends the match right after the value, so a longer session id that merely began
  // with 0A1B2C would not pass.
  EXPECT_NE(again.headers.find("Set-Cookie: JSESSIONID=0A1B2C;"), std::string::npos);
  EXPECT_EQ(again.body, fresh.body);
  EXPECT_EQ(FirstText(again.body, "appserver"), "OK");
}

// Each row arms a fault without a count, which means one call. The first Dummy() gets the fault,
// and a second must be answered normally before the next row arms its own.
TEST_F(ServerTest, EveryFaultKindIsInjectedForTheArmedCallsOnly) {
  struct Case {
    const char* query;
    std::function<void(const HttpReply&)> check;
  };
  // The close row can expect just a curl error, as no HTTP answer arrives to look into. The delay
  // row checks that the late answer is still the normal one; it does not measure the time.
  const Case cases[] = {
      {"kind=close", [](const HttpReply& r) { EXPECT_NE(r.curl_code, 0); }},
      {"kind=delay&seconds=1",
       [](const HttpReply& r) { EXPECT_EQ(FirstText(r.body, "appserver"), "OK"); }},
      {"kind=http500",
       [](const HttpReply& r) {
         EXPECT_EQ(r.status, 500);
         // rfind(text, 0) looks at position 0 alone, so a result of 0 means "starts with". A
         // charset after text/html is thus accepted.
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
         // %C3%AD in the query is the UTF-8 form of the accented i. The match shows that the admin
         // interface decodes the escapes and that the fault carries the bytes through intact.
         EXPECT_EQ(FirstText(r.body, "faultstring"), "Caído");
       }},
      {"kind=truncate",
       [](const HttpReply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_FALSE(r.body.empty());
         // Status and body look like success; the cut shows up when the XML is parsed.
         EXPECT_FALSE(ParseXml(r.body));
       }},
      {"kind=errors&codes=4030,170:Otro%20texto",
       [](const HttpReply& r) {
         EXPECT_EQ(r.status, 200);
         // The list splits at the comma and each entry at its colon: 4030 comes without a text and
         // gets one from the simulator, while 170 brings "Otro texto". Codes and descriptions keep
         // the order of the query.
         EXPECT_EQ(AllTexts(r.body, "codigo"), (std::vector<std::string>{"4030", "170"}));
         EXPECT_EQ(AllTexts(r.body, "descripcion")[1], "Otro texto");
         EXPECT_EQ(FirstText(r.body, "descripcion").rfind("Error: 219379.", 0), 0u);
       }},
      {"kind=huge",
       [](const HttpReply& r) {
         EXPECT_GE(r.body.size(), kHugeAnswerBytes);
         // The real answer is still inside the oversized one, so a client without a size limit
         // would read it as a success.
         EXPECT_NE(r.body.find("<appserver>OK</appserver>"), std::string::npos);
       }},
      {"kind=latin1",
       [](const HttpReply& r) {
         // AFIP's dummy answer names its version with an accented letter.
         EXPECT_EQ(r.content_type, "text/xml;charset=utf-8");
         // Byte F3 is the accented o in Latin-1. Followed by a plain "n" it is not valid UTF-8, so
         // the body contradicts the charset its header declares.
         EXPECT_NE(r.body.find("Versi\xF3n"), std::string::npos);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // Checking the reply here makes a mistyped query fail at once, not later as a fault that did
    // not happen.
    EXPECT_EQ(h().Admin(std::string("/admin/fault?op=dummy&") + c.query), "OK\n");
    c.check(Dummy());
    EXPECT_EQ(FirstText(Dummy().body, "appserver"), "OK") << "only the armed call fails";
  }
}

TEST_F(ServerTest, FaultCountAndWsaaFaults) {
  // op=* covers the dummy calls too, and count=2 is spent by the first two. The third is answered
  // normally, which also shows that nothing is left over to hit the loginCms call below.
  h().Admin("/admin/fault?op=*&kind=empty&count=2");
  EXPECT_TRUE(Dummy().body.empty());
  EXPECT_TRUE(Dummy().body.empty());
  EXPECT_FALSE(Dummy().body.empty());

  h().Admin("/admin/fault?op=loginCms&kind=soapfault");
  HttpReply r = HttpPost(h().wsaa_url(), LoginEnvelope("AAAA"), "None", h().ca());
  EXPECT_EQ(r.status, 500);
  // An injected soapfault takes the form of the service it hits: WSAA's code and exceptionName
  // here, S:Server on REC.
  EXPECT_EQ(FirstText(r.body, "faultcode"), "ns1:wsn.unavailable");
  EXPECT_EQ(FirstText(r.body, "exceptionName"), "gov.afip.desein.dvadac.sua.view.wsaa.LoginFault");
}

TEST_F(ServerTest, AdminRefusesWhatItCannotDo) {
  // In order: an unknown kind, a fault without an operation, a delay without its seconds, a code
  // that is not a number, and a time that cannot be parsed.
  for (const char* target :
       {"/admin/fault?op=dummy&kind=explode", "/admin/fault?kind=close",
        "/admin/fault?op=dummy&kind=delay", "/admin/fault?op=dummy&kind=errors&codes=abc",
        "/admin/clock?now=ayer"}) {
    SCOPED_TRACE(target);
    std::string reply, error;
    // CallAdmin reports a refusal by returning false and putting the HTTP status into error, so
    // the 400 is looked for there and not in reply.
    EXPECT_FALSE(CallAdmin(h().sim().base_url(), h().ca(), h().admin_token(), "POST", target,
                           &reply, &error));
    EXPECT_NE(error.find("400"), std::string::npos);
  }
}

TEST_F(ServerTest, ClockCanBeSetThroughTheAdminInterface) {
  int64_t before = h().now_ms();
  h().Admin("/admin/clock?now=2024-03-01%2012:00:00");
  // Exact equality in milliseconds holds because a set clock stands still; a running one would
  // have moved on by the time it is read.
  EXPECT_EQ(h().now_ms(), *ParseLocalTime("2024-03-01 12:00:00"));
  // The clock belongs to the shared server, and leaving it in 2024 would carry over into the tests
  // that run after this one.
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
  // All rows send the dummy's SOAPAction, so the body decides the outcome. The entity row is
  // well-formed XML, refused for its document type rather than expanded. The last row names an
  // operation that exists, and fails because the action and the body disagree.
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
    // SOAP 1.1 over HTTP sends faults with status 500, including those that blame the client.
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(FirstText(r.body, "faultcode"), c.faultcode) << r.body;
  }
}

TEST_F(ServerTest, WsdlsAreServedWithTheSimulatorsAddress) {
  for (const std::string& url : {h().rec_url(), h().wsaa_url()}) {
    SCOPED_TRACE(url);
    HttpReply r = HttpGet(url + "?wsdl", h().ca());
    EXPECT_EQ(r.status, 200);
    // The address must be the one the client used, without "?wsdl". The next checks make sure that
    // AFIP's own hosts are gone, since a client that takes its endpoint from the WSDL would
    // otherwise call them.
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
  // Index 3 follows the order of Facts(): URL, WSAA, REC, CA. Over plain HTTP there is no CA file
  // and "-" stands in its place.
  EXPECT_EQ(h.sim().Facts()[3], "CA -");
  HttpReply normal = HttpPost(h.rec_url(), kDummyRequest, kDummyAction, "");
  EXPECT_EQ(FirstText(normal.body, "appserver"), "OK");
  h.Admin("/admin/fault?op=dummy&kind=close");
  HttpReply dropped = HttpPost(h.rec_url(), kDummyRequest, kDummyAction, "");
  EXPECT_NE(dropped.curl_code, 0);
  // Status 0 means that not even a status line arrived, so the connection was dropped before any
  // answer.
  EXPECT_EQ(dropped.status, 0);
}

// A hang-up ends the connection for good: a request the client had already
// sent behind the answered one (pipelined here, as a client that reuses the
// connection before it sees the end may do) is neither carried out nor
// answered, so a client may safely send it again.
TEST(KeptConnectionTest, NothingIsServedOnAConnectionAfterItsHangUp) {
  ServerOptions options;
  // Without this, REC's usual Connection: close would end the connection by itself, and the test
  // would say nothing about the hang-up.
  options.keep_alive = true;
  SimHarness h(options);
  h.Admin("/admin/fault?op=dummy&kind=hangup");
  // The request is written by hand because two of them have to share one connection.
  // Content-Length tells the server where the first body ends and the second request begins.
  const std::string request =
      std::string("POST /wsremcarne/RemCarneService HTTP/1.1\r\n") +
      "Host: localhost\r\nContent-Type: text/xml;charset=UTF-8\r\n" + "SOAPAction: \"" +
      kDummyAction + "\"\r\nContent-Length: " + std::to_string(std::strlen(kDummyRequest)) +
      "\r\n\r\n" + kDummyRequest;
  const std::string two = request + request;

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(h.sim().port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> tls(SSL_CTX_new(TLS_client_method()),
                                                        SSL_CTX_free);
  // Declared after tls, so it is freed before the context it was made from.
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(tls.get()), SSL_free);
  SSL_set_fd(ssl.get(), fd);
  ASSERT_EQ(SSL_connect(ssl.get()), 1);
  // Both requests go out in a single write, so the second is already on its way before the first
  // answer can arrive.
  ASSERT_EQ(SSL_write(ssl.get(), two.data(), static_cast<int>(two.size())),
            static_cast<int>(two.size()));
  std::string received;
  char buf[4096];
  // The loop ends when SSL_read returns zero or less, so it collects whatever the server sends
  // until the connection ends.
  for (int n; (n = SSL_read(ssl.get(), buf, sizeof buf)) > 0;) received.append(buf, n);
  close(fd);

  size_t first = received.find("HTTP/1.1 200");
  ASSERT_NE(first, std::string::npos);
  // Searching from first + 1 for the bare "HTTP/1.1" catches a second answer of any status, an
  // error included.
  EXPECT_EQ(received.find("HTTP/1.1", first + 1), std::string::npos) << received;
  std::string counters, error;
  ASSERT_TRUE(CallAdmin(h.sim().base_url(), h.ca(), h.admin_token(), "GET", "/admin/counters",
                        &counters, &error))
      << error;
  // The counter shows that the second request was not carried out silently. The server is this
  // test's own, so the count starts with it, and the newline keeps 1 from matching 10 or more.
  EXPECT_NE(counters.find("soap_requests 1\n"), std::string::npos) << counters;
}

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
    // The file ends in a newline that is not part of the password. issue-cert and openssl read the
    // same file, so both must drop it or the PKCS#12 file would not open.
    ASSERT_TRUE(WriteFile(pass, "s3creta\n", true));
    ASSERT_EQ(RunProgram({AFIP_SIM_BINARY, "issue-cert", "--state", state, "--cuit", "20111111112",
                          "--alias", "erp", "--out", pfx, "--password-file", pass}),
              0);
    std::string crt = dir.path() + "/cert.crt", key = dir.path() + "/cert.key";
    ASSERT_EQ(RunProgram({OPENSSL_PROGRAM, "pkcs12", "-in", pfx, "-passin", "file:" + pass,
                          "-clcerts", "-nokeys", "-out", crt}),
              0);
    // The certificate and the key are taken out separately because the signing step wants a file
    // for each; -nodes leaves the key unencrypted, so no passphrase is asked for.
    ASSERT_EQ(RunProgram({OPENSSL_PROGRAM, "pkcs12", "-in", pfx, "-passin", "file:" + pass,
                          "-nocerts", "-nodes", "-out", key}),
              0);
    int64_t now = std::time(nullptr) * 1000LL;
    std::string tra = dir.path() + "/tra.xml", signed_der = dir.path() + "/tra.cms";
    // The ticket request is valid from one hour before to one hour after now (3600000 ms each
    // way), so a small difference between the clocks does not matter.
    ASSERT_TRUE(
        WriteFile(tra, MakeTra(LocalXsTime(now - 3600000), LocalXsTime(now + 3600000)), false));
    // -nodetach keeps the request inside the signature, as the login sends nothing else. -binary
    // signs the bytes as they are, without converting line ends.
    ASSERT_EQ(
        RunProgram({OPENSSL_PROGRAM, "cms", "-sign", "-in", tra, "-signer", crt, "-inkey", key,
                    "-nodetach", "-binary", "-md", "sha1", "-outform", "DER", "-out", signed_der}),
        0);
    std::string der;
    ASSERT_TRUE(ReadFile(signed_der, &der));
    HttpReply login =
        HttpPost(sim.fact("WSAA"), LoginEnvelope(Base64Encode(der)), "None", sim.fact("CA"));
    ASSERT_EQ(login.status, 200) << login.body;
    // loginCmsReturn holds a whole XML document as text. It is extracted first and then searched
    // again for the token and the sign.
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
    // The command gets just the state folder and finds the running server's address and token
    // through it.
    ASSERT_EQ(
        RunProgram({AFIP_SIM_BINARY, "fault", "--state", state, "--op", "dummy", "--kind", "empty"},
                   &reply),
        0);
    EXPECT_EQ(reply, "OK\n");
    HttpReply dummy = HttpPost(sim.fact("REC"), kDummyRequest, kDummyAction, sim.fact("CA"));
    EXPECT_EQ(dummy.status, 200);
    EXPECT_TRUE(dummy.body.empty());
    // The first server must have ended before another one opens the same state folder; exit code 0
    // shows an orderly stop.
    EXPECT_EQ(sim.Stop(), 0);

    // The waybill outlives the server; the ticket too (same signing key).
    SimProcess again(state);
    // The addresses come from the new process, as its port may differ. The ticket and the waybill
    // code are those obtained before the restart.
    HttpReply queried = HttpPost(
        again.fact("REC"),
        RecEnvelope("consultarRemito", t, "20111111112", "<codRemito>" + code + "</codRemito>"),
        "http://ar.gob.afip.wsremcarne/RemCarneService/consultarRemito", again.fact("CA"));
    EXPECT_EQ(FirstText(queried.body, "estado"), "EMI") << queried.body;
    EXPECT_EQ(FirstText(queried.body, "codRemito"), code);
  }
}

TEST(ProgramTest, AdminCallsNeedTheTokenServeWroteIntoTheStateFolder) {
  TempDir dir;
  std::string state = dir.path() + "/state";
  SimProcess sim(state);
  struct stat st;
  ASSERT_EQ(stat((state + "/admin.token").c_str(), &st), 0);
  // The mask keeps the permission bits: the owner may read and write, group and others have no
  // access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string token;
  ASSERT_TRUE(ReadAdminToken(StatePaths(state), &token));
  EXPECT_EQ(token.size(), 64u);

  // Returns the reply on success and the error text on failure, so one string comparison covers
  // both outcomes.
  auto clock = [&](const std::string& given, const char* method, const std::string& target) {
    std::string reply, error;
    if (!CallAdmin(sim.fact("URL"), sim.fact("CA"), given, method, target, &reply, &error)) {
      return error;
    }
    return reply;
  };
  const std::string set_clock = "/admin/clock?now=2024-03-01%2012:00:00";
  // Three ways to be wrong: no token, another one of the right length, and the real one without
  // its last character, which a comparison of prefixes would let through.
  for (const std::string& wrong : {std::string(), std::string(64, '0'), token.substr(0, 63)}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(clock(wrong, "POST", set_clock).rfind("the simulator answered 401", 0), 0u);
  }
  // A 401 alone would not prove that nothing happened, so the clock is read back to see that the
  // refused calls did not move it.
  EXPECT_NE(clock(token, "GET", "/admin/clock").rfind("2024-03-01", 0), 0u) << "left alone";
  EXPECT_EQ(clock(token, "POST", set_clock), "OK\n");
  EXPECT_EQ(clock(token, "GET", "/admin/clock").rfind("2024-03-01", 0), 0u);
  EXPECT_EQ(clock("", "GET", "/admin/health"), "OK\n") << "a health probe needs no token";

  std::string reply;
  // No token is passed: the command takes it from the state folder. "system" ends the fixed time
  // set above.
  EXPECT_EQ(RunProgram({AFIP_SIM_BINARY, "clock", "--state", state, "--now", "system"}, &reply), 0);
  EXPECT_EQ(reply, "OK\n");
}

// The commands a script uses around a server started in the background:
// wait until it answers, read its clock, stop it.
TEST(ProgramTest, WaitClockAndStopReachTheServerOfTheStateFolder) {
  TempDir dir;
  std::string state = dir.path() + "/state";
  SimProcess sim(state);
  std::string reply;
  ASSERT_EQ(RunProgram({AFIP_SIM_BINARY, "wait", "--state", state}, &reply), 0);
  EXPECT_EQ(reply, "READY " + sim.fact("URL") + "\n");
  ASSERT_EQ(RunProgram({AFIP_SIM_BINARY, "clock", "--state", state}, &reply), 0);
  // The pattern asks for milliseconds and Argentina's -03:00 offset, as in
  // 2024-03-01T12:00:00.000-03:00.
  EXPECT_TRUE(std::regex_match(
      reply, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}-03:00\n")))
      << reply;
  ASSERT_EQ(RunProgram({AFIP_SIM_BINARY, "stop", "--state", state}, &reply), 0);
  EXPECT_EQ(reply, "OK\n");
  // --seconds 1 limits how long the command keeps trying, so the expected failure, exit code 1,
  // comes quickly.
  EXPECT_EQ(RunProgram({AFIP_SIM_BINARY, "wait", "--state", state, "--seconds", "1"}, &reply), 1)
      << "nothing answers once it stopped";
  // The process was already told to end by the stop command; this collects its exit code, which
  // must still be 0.
  EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace afipsim
