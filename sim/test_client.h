// A stock SOAP client for the simulator's tests: HTTPS with libcurl,
// CMS signing of login ticket requests, request envelopes like the
// client's, and a simulator started on a free port in a temporary folder.
#ifndef AFIPSIM_TEST_CLIENT_H_
#define AFIPSIM_TEST_CLIENT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pki.h"
#include "server.h"

namespace afipsim {

struct HttpReply {
  int curl_code = 0;  // 0 when the exchange completed
  long status = 0;
  std::string content_type;
  std::string body;
};

// POSTs body; soap_action null sends no SOAPAction header.
HttpReply HttpPost(const std::string& url, const std::string& body, const char* soap_action,
                   const std::string& ca_file);
HttpReply HttpGet(const std::string& url, const std::string& ca_file);

// The text of the first element with the given local name, "" when none.
std::string FirstText(const std::string& xml, const std::string& local_name);
// The texts of every element with the given local name, in document order.
std::vector<std::string> AllTexts(const std::string& xml, const std::string& local_name);

// A certificate and its key.
struct Identity {
  X509Ptr cert;
  EvpPkeyPtr key;
};

// Reads a PKCS#12 file.
std::optional<Identity> LoadPkcs12(const std::string& path, const std::string& password);

// A login ticket request like the client's; times as written in it.
std::string MakeTra(
    const std::string& generation, const std::string& expiration,
    const std::string& service = "wsremcarne",
    const std::string& destination = "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239");
// "YYYY-MM-DDThh:mm:ss" in local time for epoch milliseconds.
std::string LocalXsTime(int64_t ms);

// Base64 of the DER CMS signed-data of content, signed with SHA-1 and the
// content attached; extra_flags may add CMS_NOCERTS.
std::string SignCms(const std::string& content, const Identity& id, unsigned extra_flags = 0);
std::string LoginEnvelope(const std::string& cms_base64);

struct Ticket {
  std::string token, sign;
};

// The REC request of op framed as the client frames it.
std::string RecEnvelope(const std::string& op, const Ticket& t, const std::string& cuit,
                        const std::string& body);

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
  // Arms a fault through the admin interface; the admin reply.
  std::string Admin(const std::string& target);

 private:
  TempDir dir_;
  std::unique_ptr<Simulator> sim_;
};

}  // namespace afipsim

#endif  // AFIPSIM_TEST_CLIENT_H_
