// SPDX-License-Identifier: Apache-2.0
// Test support: a simulator started on a free port in a temporary folder,
// driven by the stock client.
#ifndef AFIPSIM_TEST_HARNESS_H_
#define AFIPSIM_TEST_HARNESS_H_

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server.h"
#include "stock_client.h"

namespace afipsim {

// The REC health check, the cheapest call the service answers.
inline constexpr char kDummyAction[] = "http://ar.gob.afip.wsremcarne/RemCarneService/dummy";
inline constexpr char kDummyRequest[] =
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soapenv:Header/><soapenv:Body/></soapenv:Envelope>";

// A temporary folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A simulator serving on a free loopback port from a fresh state folder,
// with its clock fixed at the current second unless told otherwise.
class SimHarness {
 public:
  explicit SimHarness(ServerOptions options = {});
  ~SimHarness();

  Simulator& sim() { return *sim_; }
  const std::string& root() const { return dir_.path(); }
  std::string wsaa_url() const;
  std::string rec_url() const;
  std::string ca() const;
  int64_t now_ms() const { return sim_->clock().NowMs(); }

  // Issues and loads a certificate for cuit that may also represent others.
  Identity Issue(const std::string& cuit, const std::string& alias,
                 const std::vector<std::string>& represents = {},
                 std::optional<int64_t> valid_from_s = std::nullopt, int days = 730,
                 const std::vector<std::string>& services = {"wsremcarne"});
  // loginCms with a TRA signed by id; the raw reply.
  HttpReply Login(const Identity& id, const std::string& tra);
  // A ticket for id (gen one hour ago, expiry in one hour), or fails the test.
  Ticket TicketFor(const Identity& id);
  // A REC call of op for the represented cuit.
  HttpReply Call(const std::string& op, const Ticket& t, const std::string& cuit,
                 const std::string& body);
  // The admin token the simulator wrote into its state folder.
  std::string admin_token() const;
  // Arms a fault through the admin interface; the admin reply.
  std::string Admin(const std::string& target);

 private:
  TempDir dir_;
  std::unique_ptr<Simulator> sim_;
};

// Runs a program to its end; its exit status, its standard output in *out.
int RunProgram(const std::vector<std::string>& args, std::string* out = nullptr);

// The afip-sim program serving in the background on a free loopback port
// from the state folder; the facts it printed.
class SimProcess {
 public:
  explicit SimProcess(const std::string& state);
  ~SimProcess();
  // Ends the server with SIGTERM; its exit status.
  int Stop();
  std::string fact(const std::string& name) const;

 private:
  pid_t pid_ = 0;
  int status_ = -1;
  std::map<std::string, std::string> facts_;
};

}  // namespace afipsim

#endif  // AFIPSIM_TEST_HARNESS_H_
