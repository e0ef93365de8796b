// How a run uses its connections, counted by afip-sim: later connections to
// the same host resume the first one's TLS session, a server that keeps
// connections open gets all of a run's reading calls on one, and a
// connection lost between or during calls neither loses nor repeats a
// request. Against AFIP's TLS (1.2 only, DHE preferred) and a modern
// server's (TLS 1.3), and against AFIP's REC answers (Connection: close)
// and a server that keeps connections.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sim_fixture.h"

namespace e2e {
namespace {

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

// What the simulator served during one stretch of a test.
struct Served {
  long connections = 0;
  long full = 0;
  long resumed = 0;
  long requests = 0;
};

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

  // What the simulator served while `body` ran, less the reading of the
  // counters itself (one connection with a full handshake).
  Served Count(const std::function<void()>& body) {
    std::map<std::string, long> before = sim().Counters();
    body();
    std::map<std::string, long> after = sim().Counters();
    EXPECT_FALSE(after.empty());
    return {after["connections"] - before["connections"] - 1,
            after["full_handshakes"] - before["full_handshakes"] - 1,
            after["resumed_handshakes"] - before["resumed_handshakes"],
            after["soap_requests"] - before["soap_requests"]};
  }

  // Asserts what a run of `calls` reading calls to one host should cost:
  // one full handshake; a connection per call, each later one resumed,
  // against AFIP's closing answers; one connection where they are kept.
  void ExpectOneFullHandshake(const Served& served, long calls) {
    // The suite's content-length transport keeps connections too.
    const char* transport = std::getenv("VEXOREC_E2E_TRANSPORT");
    const bool kept = GetParam().keep_alive ||
                      (transport != nullptr && std::string(transport) == "content-length");
    EXPECT_EQ(served.requests, calls);
    EXPECT_EQ(served.connections, kept ? 1 : calls);
    EXPECT_EQ(served.full, 1);
    EXPECT_EQ(served.resumed, kept ? 0 : calls - 1);
  }

  static constexpr Call kListing{
      .command = "L1", .arg9 = "9", .arg10 = "20260301", .arg11 = "20260331"};

 private:
  int generated_ = 0;
};

TEST_P(RunConnectionsTest, DumpAndListingMakeOneFullHandshake) {
  Served dump = Count([&] { Run(issuer, {.command = "T"}); });
  EXPECT_EQ(Errors(issuer), "");
  ExpectOneFullHandshake(dump, 7);

  for (int i = 0; i < 5; ++i) Generate();
  Served listing = Count([&] { Run(issuer, kListing); });
  EXPECT_EQ(Errors(issuer), "");
  const std::string lines = Result(issuer);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5);
  ExpectOneFullHandshake(listing, 3);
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
// login's, still open), so the client does not send it again: the run ends
// undetermined and the service has seen one generation.
TEST_P(RunConnectionsTest, RequestThatMayHaveArrivedIsNeverSentTwice) {
  ASSERT_EQ(std::remove(PathOf(issuer, kTicketFile).c_str()), 0);
  ASSERT_TRUE(sim().Fault({"--op", "generarRemito", "--kind", "lost"}));
  WriteFile(PathOf(issuer, "in/vexocabe.csv"),
            "1,9,20123456786,,MI,1,30500000003,0,1,20111111112,,20260301,120,AB123CD,1,ENV,0\r\n");
  WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,,1500,\r\n");
  Served served = Count([&] { Run(issuer, {.command = "G"}); });
  EXPECT_EQ(served.requests, 2);  // loginCms and one generarRemito
  EXPECT_EQ(served.connections, 2);
  EXPECT_EQ(Result(issuer), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, RunConnectionsTest,
                         ::testing::Values(Server{"Tls13Closing", "modern", false},
                                           Server{"Tls12Closing", "afip", false},
                                           Server{"Tls13KeepAlive", "modern", true},
                                           Server{"Tls12KeepAlive", "afip", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
