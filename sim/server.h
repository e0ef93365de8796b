// SPDX-License-Identifier: Apache-2.0
// The afip-sim program's pieces: the HTTPS server that carries WSAA,
// RemCarneService and the admin interface (loopback only, with a token); the issuing of client
// certificates; and the admin client used by the command line.
#ifndef AFIPSIM_SERVER_H_
#define AFIPSIM_SERVER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "faults.h"
#include "tls_profile.h"

namespace afipsim {

struct ServerOptions {
  std::string state_dir = "afip-sim-state";
  std::string afip_dir;  // folder of the WSDL and schema files; "" for the built-in copies
  std::string host = "127.0.0.1";
  int port = 8443;  // 0 picks a free port
  bool production = false;
  bool http = false;  // plain HTTP instead of HTTPS
  // SOAP answers with a Content-Length on a kept-alive connection instead of
  // AFIP's chunked answers with a cookie (and Connection: close for REC).
  bool content_length = false;
  // REC answers leave the connection open as WSAA's do, instead of AFIP's
  // Connection: close (the answers are otherwise AFIP's).
  bool keep_alive = false;
  // TLS 1.2 at most (TLS 1.3 otherwise), under the modern profile.
  bool tls12 = false;
  TlsProfile tls_profile = TlsProfile::kModern;
  int page_size = 2000;
  int64_t reuse_window_ms = 10 * 60 * 1000;
  std::optional<int64_t> fixed_now_ms;
  int threads = 256;  // connections served at once; further ones wait their turn
  // A connection must deliver a whole request (its TLS handshake first, then
  // the request line, headers and body) within this many seconds of its
  // start or of its previous answer; one silent for idle_seconds is closed.
  int request_deadline_seconds = 10;
  int idle_seconds = 5;
};

class Simulator {
 public:
  // Prepares the state folder, loads the services and binds the port.
  // Null with *error set on failure.
  static std::unique_ptr<Simulator> Create(const ServerOptions& options, std::string* error);
  ~Simulator();

  // The facts a caller needs, one "NAME value" line each: URL, WSAA, REC,
  // CA, ADMIN, STATE, MODE. Also written to the state folder's endpoint.txt.
  std::vector<std::string> Facts() const;
  int port() const;
  std::string base_url() const;
  std::string ca_file() const;

  // Serves until Stop(); Start() does it on a thread of its own.
  void Run();
  void Start();
  void Stop();

  Clock& clock();
  FaultBoard& faults();

  class Impl;

 private:
  explicit Simulator(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct IssueOptions {
  std::string state_dir = "afip-sim-state";
  std::string cuit;
  std::string alias;
  std::string organization = "afip-sim";
  std::string out;  // PKCS#12 file
  std::string password;
  std::vector<std::string> represents;  // further CUITs it may act for
  std::vector<std::string> services = {"wsremcarne"};
  std::optional<int64_t> valid_from_s;  // default: one day ago
  int days = 730;
};

// Issues a client certificate signed by the simulator's CA into a PKCS#12
// file and registers it for its services and represented CUITs.
bool IssueCertificate(const IssueOptions& options, std::string* error);

// Calls the admin interface: method "GET" or "POST", target such as
// "/admin/fault?op=dummy&kind=close". base_url and ca_file as the server
// printed them (ca_file empty for plain HTTP); token the one the server
// wrote into its state folder (ReadAdminToken).
bool CallAdmin(const std::string& base_url, const std::string& ca_file, const std::string& token,
               const std::string& method, const std::string& target, std::string* reply,
               std::string* error);

}  // namespace afipsim

#endif  // AFIPSIM_SERVER_H_
