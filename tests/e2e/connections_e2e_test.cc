// SPDX-License-Identifier: Apache-2.0
// How a run uses its connections, counted by afip-sim: later connections to
// the same host resume the first one's TLS session, a run resumes the
// session the run before it left in the user's private folder, a server that keeps
// connections open gets all of a run's reading calls on one, and a
// connection lost between or during calls neither loses nor repeats a
// request. Against AFIP's TLS (1.2 only, DHE preferred) and a modern
// server's (TLS 1.3), and against AFIP's REC answers (Connection: close)
// and a server that keeps connections.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/tls_session_file.h"
#include "sim_fixture.h"

namespace e2e {
namespace {

// Whether the client under test keeps its TLS sessions from one run to the
// next: the Linux build does, in the session file; under Wine the Windows
// build's TLS is Wine's Schannel, which resumes no session of an earlier
// process.
bool SessionsAcrossRuns() { return std::getenv("VEXOREC_E2E_COMMAND") == nullptr; }

// What the simulator served during one stretch of a test.
struct Served {
  long connections = 0;
  long full = 0;
  long resumed = 0;
  long requests = 0;
};

// What `sim` served while `body` ran, less the reading of the counters
// itself (one connection with a full handshake).
Served Count(AfipSim& sim, const std::function<void()>& body) {
  std::map<std::string, long> before = sim.Counters();
  body();
  std::map<std::string, long> after = sim.Counters();
  EXPECT_FALSE(after.empty());
  return {after["connections"] - before["connections"] - 1,
          after["full_handshakes"] - before["full_handshakes"] - 1,
          after["resumed_handshakes"] - before["resumed_handshakes"],
          after["soap_requests"] - before["soap_requests"]};
}

struct Server {
  const char* name;
  const char* tls_profile;
  bool keep_alive;
};

void PrintTo(const Server& server, std::ostream* out) { *out << server.name; }

std::vector<std::string> SimArgs(const Server& server) {
  // Three pages for five waybills; a new ticket whenever asked.
  std::vector<std::string> args = {"--page-size", "2", "--ticket-reuse-minutes", "0"};
  args.insert(args.end(), {"--tls-profile", server.tls_profile});
  if (server.keep_alive) args.push_back("--keep-alive");
  return args;
}

class RunConnectionsTest : public SimTest, public ::testing::WithParamInterface<Server> {
 protected:
  RunConnectionsTest() : SimTest(SimArgs(GetParam())) {}

  void SetUp() override {
    AddParty(issuer);
    Run(issuer, kLookup);  // stores the access ticket
    ASSERT_EQ(Errors(issuer), "");
  }

  // Generates a waybill at point 9 that the issuer emits at once, a second
  // after the one before.
  void Generate() {
    ++generated_;
    now = "2026-03-02 10:00:" + std::to_string(100 + generated_).substr(1) + ".000";
    WriteFile(PathOf(issuer, "in/vexocabe.csv"),
              "1,9,20123456786,,MI,1,30500000003,0,1,20111111112,,20260301,120,AB123CD,1,ENV,0"
              "\r\n");
    WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,,1500,\r\n");
    Run(issuer, {.command = "G"});
    ASSERT_NE(Result(issuer), "") << Errors(issuer);
  }

  // What the simulator served while `body` ran.
  Served Count(const std::function<void()>& body) { return e2e::Count(sim(), body); }

  // Asserts what a run of `calls` reading calls to one host should cost.
  // The run before it left its TLS session in the session file, so its
  // first connection resumes that session and no handshake is a full one
  // (under Wine the first connection makes the one full handshake, and
  // within the run no session is resumed either, see the suite's Wine
  // exclusions). Against AFIP's closing answers each call has a connection
  // of its own, each resumed; where connections are kept, all calls go on
  // one.
  void ExpectHandshakes(const Served& served, long calls) {
    // The suite's content-length transport keeps connections too.
    const char* transport = std::getenv("VEXOREC_E2E_TRANSPORT");
    const bool kept = GetParam().keep_alive ||
                      (transport != nullptr && std::string(transport) == "content-length");
    const long connections = kept ? 1 : calls;
    const long full = SessionsAcrossRuns() ? 0 : 1;
    EXPECT_EQ(served.requests, calls);
    EXPECT_EQ(served.connections, connections);
    EXPECT_EQ(served.full, full);
    EXPECT_EQ(served.resumed, connections - full);
  }

  static constexpr Call kListing{
      .command = "L1", .arg9 = "9", .arg10 = "20260301", .arg11 = "20260331"};

 private:
  int generated_ = 0;
};

TEST_P(RunConnectionsTest, DumpAndListingMakeAtMostOneFullHandshake) {
  Served dump = Count([&] { Run(issuer, {.command = "T"}); });
  EXPECT_EQ(Errors(issuer), "");
  ExpectHandshakes(dump, 7);

  for (int i = 0; i < 5; ++i) Generate();
  Served listing = Count([&] { Run(issuer, kListing); });
  EXPECT_EQ(Errors(issuer), "");
  const std::string lines = Result(issuer);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5);
  ExpectHandshakes(listing, 3);
}

// The server closes the connection right after the first page's answer
// (as an idle time-out would): the second page goes on a new connection,
// and the listing is the same as without the loss.
TEST_P(RunConnectionsTest, ConnectionClosedBetweenCallsLosesAndRepeatsNothing) {
  for (int i = 0; i < 5; ++i) Generate();
  Run(issuer, kListing);
  const std::string listing = Result(issuer);
  ASSERT_TRUE(sim().Fault({"--op", "consultarRemitosEmisor", "--kind", "hangup"}));
  Served served = Count([&] { Run(issuer, kListing); });
  EXPECT_EQ(Result(issuer), listing);
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_EQ(served.requests, 3);
  if (GetParam().keep_alive) {
    EXPECT_EQ(served.connections, 2);
  }
}

// The server carries a waybill's generation out and loses the connection
// before answering. The request went on a connection of its own (not the
// login's, still open), so the client does not send it again: it asks what
// became of it with one query, on a connection of its own too, and the
// service has seen one generation.
TEST_P(RunConnectionsTest, RequestThatMayHaveArrivedIsNeverSentTwice) {
  ASSERT_EQ(std::remove(PathOf(issuer, kTicketFile).c_str()), 0);
  RemoveSharedTickets(dir.path());
  ASSERT_TRUE(sim().Fault({"--op", "generarRemito", "--kind", "lost"}));
  WriteFile(PathOf(issuer, "in/vexocabe.csv"),
            "1,9,20123456786,,MI,1,30500000003,0,1,20111111112,,20260301,120,AB123CD,1,ENV,0\r\n");
  WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,,1500,\r\n");
  Served served = Count([&] { Run(issuer, {.command = "G"}); });
  EXPECT_EQ(served.requests, 3);  // loginCms, one generarRemito, one consultarRemito
  EXPECT_EQ(served.connections, 3);
  // The issuer holds the goods: generated and emitted, image included.
  const std::string line = Result(issuer);
  EXPECT_EQ(Field(line, 6), "EMI") << line;
  EXPECT_EQ(Field(line, 8), "out/995_0009_00000001.jpg") << line;
  EXPECT_EQ(Read(issuer, "out/995_0009_00000001.jpg").substr(1, 3), "PNG");
}

INSTANTIATE_TEST_SUITE_P(Servers, RunConnectionsTest,
                         ::testing::Values(Server{"Tls13Closing", "modern", false},
                                           Server{"Tls12Closing", "afip", false},
                                           Server{"Tls13KeepAlive", "modern", true},
                                           Server{"Tls12KeepAlive", "afip", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A loopback relay to another port (bench's wan_relay without delay): the
// same server, host and TLS settings, another port.
class Relay {
 public:
  explicit Relay(int target_port, const std::string& out) {
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      execl(WAN_RELAY_BINARY, WAN_RELAY_BINARY, std::to_string(target_port).c_str(), "0",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && port_ == 0; ++i) {
      const std::string text = ReadFile(out);
      if (text.rfind("PORT ", 0) == 0) port_ = std::atoi(text.c_str() + 5);
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Relay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// `url` with its port replaced.
std::string WithPort(const std::string& url, int port) {
  const size_t colon = url.find(':', url.find("//"));
  const size_t path = url.find('/', colon);
  return url.substr(0, colon + 1) + std::to_string(port) + url.substr(path);
}

// The TLS sessions a run leaves in the user's private folder for the next
// run, under
// TLS 1.2 (AFIP's profile) and TLS 1.3. Linux only: the Windows build keeps
// no session file (see the suite's Wine exclusions).
class SessionFileTest : public SimTest, public ::testing::WithParamInterface<const char*> {
 protected:
  SessionFileTest() : SimTest({"--tls-profile", GetParam()}) {}

  void SetUp() override {
    AddParty(issuer);
    Run(issuer, kLookup);  // stores the access ticket and the TLS session
    ASSERT_EQ(Errors(issuer), "");
    ASSERT_TRUE(Exists(SessionFile()));
  }

  // The issuer's session file in testing mode: in the private folder the
  // runs' XDG_RUNTIME_DIR gives, named after the certificate.
  std::string SessionFile() {
    return vexorec::TlsSessionFilePath(dir / "vexorec/", Read(issuer, "cert.pfx"), false);
  }

  // One lookup (a single REC call with the stored ticket), counted.
  Served Lookup() {
    Served served = Count(sim(), [&] { Run(issuer, kLookup); });
    EXPECT_EQ(Errors(issuer), "");
    EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
    EXPECT_EQ(served.requests, 1);
    EXPECT_EQ(served.connections, 1);
    return served;
  }

  void ExpectResumed(const Served& served) {
    EXPECT_EQ(served.full, 0);
    EXPECT_EQ(served.resumed, 1);
  }

  // The one connection made a full handshake: no stored session was
  // offered (the server would have resumed any it issued).
  void ExpectFull(const Served& served) {
    EXPECT_EQ(served.full, 1);
    EXPECT_EQ(served.resumed, 0);
  }
};

TEST_P(SessionFileTest, SecondRunResumesTheFirstRunsSession) {
  ExpectResumed(Lookup());
  ExpectResumed(Lookup());
  // It holds the session's master secret: the owner's alone, as the ticket.
  struct stat st {};
  ASSERT_EQ(stat(SessionFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A session file that cannot be used is passed over without a word (the
// run shows the boxes of any other run and leaves no error line), and the
// run's own session replaces it.
TEST_P(SessionFileTest, UnusableFileIsIgnoredAndReplaced) {
  Run(issuer, {.command = kLookup.command, .arg9 = kLookup.arg9, .silent = "N"});
  const std::vector<std::string> boxes = Boxes(issuer);
  const std::string good = ReadFile(SessionFile());
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x01;
  const struct {
    const char* what;
    std::string content;
  } cases[] = {{"foreign", "not a session file\r\n"},
               {"truncated", good.substr(0, good.size() / 2)},
               {"one bit changed", flipped},
               {"empty", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(SessionFile(), c.content);
    Served served = Count(sim(), [&] {
      Run(issuer, {.command = kLookup.command, .arg9 = kLookup.arg9, .silent = "N"});
    });
    EXPECT_EQ(Errors(issuer), "");
    EXPECT_EQ(Boxes(issuer), boxes);
    ExpectFull(served);
    EXPECT_NE(ReadFile(SessionFile()), c.content);
    ExpectResumed(Lookup());
  }
}

// A session is offered to the host and port it came from only: through a
// relay on another port to the same server it is not offered (the server,
// which issued it, would have resumed it), and a session for each port is
// kept.
TEST_P(SessionFileTest, SessionIsNotOfferedToAnotherPort) {
  const int port = std::atoi(sim().rec_url().substr(sim().rec_url().rfind(':') + 1).c_str());
  Relay relay(port, dir / "relay.out");
  ASSERT_NE(relay.port(), 0);
  env["VEXOREC_WSAA_URL"] = WithPort(sim().wsaa_url(), relay.port());
  env["VEXOREC_REC_URL"] = WithPort(sim().rec_url(), relay.port());
  ExpectFull(Lookup());
  ExpectResumed(Lookup());
  env.clear();
  ExpectResumed(Lookup());
}

// Another certificate at the certificate's name drops the stored sessions.
TEST_P(SessionFileTest, ChangedCertificateDropsTheSessions) {
  ASSERT_TRUE(sim().IssueCert(kIssuer, "renewed", PathOf(issuer, "cert.pfx"), "clave"));
  ExpectFull(Lookup());
  ExpectResumed(Lookup());
}

INSTANTIATE_TEST_SUITE_P(Profiles, SessionFileTest, ::testing::Values("afip", "modern"),
                         [](const auto& info) {
                           return std::string(info.param) == "afip" ? "Tls12" : "Tls13";
                         });

}  // namespace
}  // namespace e2e
