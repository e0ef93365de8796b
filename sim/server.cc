// SPDX-License-Identifier: Apache-2.0
#include "server.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "afip_files.h"
#include "connections.h"
#include "http.h"
#include "process.h"
#include "rec.h"
#include "sockets.h"
#include "state.h"
#include "store.h"
#include "wsaa.h"

namespace afipsim {

namespace {

const char kWsaaPath[] = "/ws/services/LoginCms";
const char kRecPath[] = "/wsremcarne/RemCarneService";
const char kSoapContentType[] = "text/xml;charset=utf-8";
constexpr size_t kChunkBytes = 8192;

enum class Service { kWsaa, kRec };

// The session a request's cookie names, else a new one.
std::string SessionOf(const httplib::Request& req) {
  std::string cookies = req.get_header_value("Cookie");
  size_t at = cookies.find("JSESSIONID=");
  if (at != std::string::npos) {
    at += 11;
    size_t end = cookies.find_first_of("; ", at);
    std::string id = cookies.substr(at, end == std::string::npos ? end : end - at);
    bool plain = !id.empty() && id.size() <= 64 &&
                 id.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
    if (plain) return id;
  }
  unsigned char random[16];
  RAND_bytes(random, sizeof random);
  static const char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (unsigned char b : random) id += {kHex[b >> 4], kHex[b & 15]};
  return id;
}

const char kHttp500Page[] =
    "<html><head><title>500 Internal Server Error</title></head><body>"
    "<h1>Internal Server Error</h1><p>The server encountered an internal error or "
    "misconfiguration and was unable to complete your request.</p></body></html>";

// cpp-httplib reads a request body, after the pre-routing hook, for these
// methods only.
bool BodyFollows(const httplib::Request& req) {
  return req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
         req.method == "PRI" || req.method == "DELETE";
}

bool IsLoopback(const std::string& addr) {
  return addr == "127.0.0.1" || addr == "::1" || addr.rfind("127.", 0) == 0 ||
         addr.rfind("::ffff:127.", 0) == 0;
}

// Ends the request's connection at once; nothing of an answer reaches the peer.
void DropConnection(const httplib::Request& req) {
  SocketHandle socket =
      req.ssl ? SSL_get_fd(req.ssl) : FindPeerSocket(req.remote_addr, req.remote_port);
  if (socket >= 0) ShutdownSocket(socket);
}

// The WSDL text with its service address replaced by url.
std::string RewriteAddress(std::string wsdl, const std::string& url) {
  const std::string marker = "address location=\"";
  size_t pos = 0;
  while ((pos = wsdl.find(marker, pos)) != std::string::npos) {
    pos += marker.size();
    size_t end = wsdl.find('"', pos);
    if (end == std::string::npos) break;
    wsdl.replace(pos, end - pos, url);
    pos += url.size();
  }
  return wsdl;
}

bool WantsWsdl(const httplib::Request& req) {
  for (const auto& [key, value] : req.params) {
    std::string k = key;
    for (char& ch : k) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (k == "wsdl") return true;
  }
  return false;
}

// The index of the SSL ex_data slot that marks a connection whose
// handshake has been counted (OpenSSL may report a TLS 1.3 handshake done
// more than once, as it sends its session tickets).
int CountedIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// The index of the SSL ex_data slot that holds the connection guard's id of
// a connection whose socket was bound to it when its handshake started
// (where the guard cannot find sockets itself), and the guard. The socket
// is released from the guard as the SSL object is freed, before cpp-httplib
// closes the socket.
struct BoundSocket {
  ConnectionGuard* guard;
  uint64_t id;
};

void ReleaseBoundSocket(void*, void* data, CRYPTO_EX_DATA*, int, long, void*) {
  auto* bound = static_cast<BoundSocket*>(data);
  if (bound == nullptr) return;
  bound->guard->ReleaseBound(bound->id);
  delete bound;
}

int BoundIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, ReleaseBoundSocket);
  return index;
}

// "addr:port" of the request's peer.
std::string PeerKey(const httplib::Request& req) {
  return req.remote_addr + ":" + std::to_string(req.remote_port);
}

std::string UrlHost(const std::string& host) {
  if (host == "0.0.0.0" || host.empty()) return "127.0.0.1";
  if (host == "::") return "[::1]";
  if (host.find(':') != std::string::npos) return "[" + host + "]";
  return host;
}

}  // namespace

class Simulator::Impl {
 public:
  ServerOptions options;
  StatePaths paths{""};
  Authority authority;
  std::unique_ptr<Store> store;
  Clock clock;
  FaultBoard faults;
  std::unique_ptr<Wsaa> wsaa;
  std::unique_ptr<Rec> rec;
  std::unique_ptr<ConnectionGuard> guard;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  std::string wsaa_wsdl, rec_wsdl;
  std::string admin_token;
  std::atomic<uint64_t> full_handshakes{0};
  std::atomic<uint64_t> resumed_handshakes{0};
  // Full handshakes by the key exchange they settled on.
  std::atomic<uint64_t> dhe_handshakes{0};
  std::atomic<uint64_t> rsa_handshakes{0};
  std::atomic<uint64_t> ecdhe_handshakes{0};
  std::atomic<uint64_t> tls13_handshakes{0};
  std::atomic<uint64_t> soap_requests{0};
  // loginCms calls received, whatever their answer.
  std::atomic<uint64_t> logins{0};
  // Set by /admin/stop: the server stops once that answer is out.
  std::atomic<bool> stop_requested{false};
  // Peers ("addr:port") whose connection is closed once their answer is out.
  std::mutex hang_up_mu;
  std::set<std::string> hang_up;

  // Tells the connection guard the socket of a connection whose handshake
  // starts, and counts each connection's completed handshake once, full or
  // resumed. A client's close_notify is taken as the end of the session's
  // connection, as servers answer it: the session stays resumable (OpenSSL
  // drops a TLS 1.2 session whose connection is freed unended, and the
  // HTTP server ends a connection the client closed without answering).
  // A connection that ends without one still loses its session.
  static void OnTlsInfo(const SSL* ssl, int where, int ret) {
    SSL* s = const_cast<SSL*>(ssl);
    if ((where & SSL_CB_READ_ALERT) && (ret & 0xff) == SSL_AD_CLOSE_NOTIFY) {
      SSL_set_shutdown(s, SSL_get_shutdown(s) | SSL_SENT_SHUTDOWN);
      return;
    }
    auto* impl = static_cast<Impl*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CountedIndex()));
    if (impl == nullptr) return;
    if ((where & SSL_CB_HANDSHAKE_START) && impl->guard &&
        SSL_get_ex_data(s, BoundIndex()) == nullptr) {
      if (uint64_t id = impl->guard->BindSocket(SSL_get_fd(s))) {
        SSL_set_ex_data(s, BoundIndex(), new BoundSocket{impl->guard.get(), id});
      }
    }
    if (!(where & SSL_CB_HANDSHAKE_DONE)) return;
    if (SSL_get_ex_data(s, CountedIndex()) != nullptr) return;
    SSL_set_ex_data(s, CountedIndex(), s);
    if (SSL_session_reused(s)) {
      ++impl->resumed_handshakes;
      return;
    }
    ++impl->full_handshakes;
    if (SSL_version(s) == TLS1_3_VERSION) {
      ++impl->tls13_handshakes;
      return;
    }
    switch (SSL_CIPHER_get_kx_nid(SSL_get_current_cipher(s))) {
      case NID_kx_dhe:
        ++impl->dhe_handshakes;
        break;
      case NID_kx_rsa:
        ++impl->rsa_handshakes;
        break;
      case NID_kx_ecdhe:
        ++impl->ecdhe_handshakes;
        break;
    }
  }

  // Session resumption as a real server offers it (session ids and tickets
  // in TLS 1.2, tickets in TLS 1.3), the TLS profile, the optional TLS 1.2
  // ceiling, and the handshake counter. The profile is checked by
  // handshakes of the simulator's own probe before the counter is set, so
  // that the served counts start at 0. "" when all is in effect; else why
  // the server cannot start.
  std::string SetUpTls(SSL_CTX* ctx) {
    SSL_CTX_clear_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    const unsigned char kContext[] = "afip-sim";
    SSL_CTX_set_session_id_context(ctx, kContext, sizeof kContext - 1);
    SSL_CTX_set_timeout(ctx, 2 * 3600);
    if (options.tls12) SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    const std::string profile = TlsProfileName(options.tls_profile);
    if (!ApplyTlsProfile(ctx, options.tls_profile)) {
      return "OpenSSL refuses the settings of the TLS profile " + profile;
    }
    if (std::string missing = TlsProfileProblem(ctx, options.tls_profile); !missing.empty()) {
      return "the TLS profile " + profile + " cannot be served as named: " + missing;
    }
    SSL_CTX_set_ex_data(ctx, CountedIndex(), this);
    SSL_CTX_set_info_callback(ctx, OnTlsInfo);
    return "";
  }

  // What the server has served so far, as /admin/counters gives it, one
  // "name value" line each: connections (TCP connections accepted),
  // full_handshakes and resumed_handshakes (TLS handshakes completed, by
  // whether a session was resumed), the full ones by the key exchange they
  // settled on (dhe_, rsa_ and ecdhe_handshakes for TLS 1.2,
  // tls13_handshakes) and soap_requests (SOAP calls to WSAA and REC read
  // whole) and logins (loginCms calls received, whatever their answer).
  std::string Counters() const {
    std::string out;
    for (const auto& [name, value] :
         {std::pair<const char*, uint64_t>{"connections", guard ? guard->accepted() : 0},
          {"full_handshakes", full_handshakes.load()},
          {"resumed_handshakes", resumed_handshakes.load()},
          {"dhe_handshakes", dhe_handshakes.load()},
          {"rsa_handshakes", rsa_handshakes.load()},
          {"ecdhe_handshakes", ecdhe_handshakes.load()},
          {"tls13_handshakes", tls13_handshakes.load()},
          {"soap_requests", soap_requests.load()},
          {"logins", logins.load()}}) {
      out += std::string(name) + " " + std::to_string(value) + "\n";
    }
    return out;
  }

  // Closes the connection of a peer marked for it, now that its answer is out.
  void HangUpIfMarked(const httplib::Request& req) {
    {
      std::lock_guard<std::mutex> lock(hang_up_mu);
      if (hang_up.erase(PeerKey(req)) == 0) return;
    }
    Drop(req);
  }

  // Ends the request's connection at once, and for good: nothing the peer
  // sent on it before seeing the end is served.
  void Drop(const httplib::Request& req) {
    if (!guard || !guard->Cut(req.remote_addr, req.remote_port)) DropConnection(req);
  }

  std::string BaseUrl() const {
    return std::string(options.http ? "http://" : "https://") + UrlHost(options.host) + ":" +
           std::to_string(port);
  }

  // Writes a SOAP answer the way AFIP's servers send it: chunked, with a
  // session cookie (the one the client sent back, else a new one); REC's
  // answers also name Undertow and close the connection. With the
  // content_length option the answer has a Content-Length and the
  // connection is kept alive instead.
  void Answer(const httplib::Request& req, httplib::Response& res, Service service,
              const SoapAnswer& a) {
    res.status = a.status;
    if (options.content_length) return res.set_content(a.body, kSoapContentType);
    bool rec = service == Service::kRec;
    res.set_header("Set-Cookie", "JSESSIONID=" + SessionOf(req) +
                                     "; path=" + (rec ? "/wsremcarne" : "/ws") + "; HttpOnly");
    if (rec) {
      res.set_header("X-Powered-By", "Undertow/1");
      if (!options.keep_alive) res.set_header("Connection", "close");
    }
    auto body = std::make_shared<std::string>(a.body);
    // At least two chunks for any body of two bytes or more, so that a
    // client always has pieces to join.
    size_t piece = std::min(kChunkBytes, std::max<size_t>(1, (body->size() + 1) / 2));
    res.set_chunked_content_provider(kSoapContentType,
                                     [body, piece](size_t offset, httplib::DataSink& sink) {
                                       if (offset < body->size()) {
                                         size_t n = std::min(piece, body->size() - offset);
                                         sink.write(body->data() + offset, n);
                                         offset += n;
                                       }
                                       if (offset >= body->size()) sink.done();
                                       return true;
                                     });
  }

  // Runs a SOAP call, applying an armed fault when there is one.
  void Serve(const std::string& op, Service service, const httplib::Request& req,
             httplib::Response& res, const std::function<SoapAnswer()>& normal,
             const std::function<SoapAnswer(const FaultPlan&)>& fault_answer) {
    RequestRead(req);
    ++soap_requests;
    auto answer = [&](const SoapAnswer& a) { Answer(req, res, service, a); };
    std::optional<FaultPlan> plan = faults.Take(op);
    if (!plan) return answer(normal());
    switch (plan->kind) {
      case FaultKind::kClose:
        Drop(req);
        res.status = 500;
        return;
      case FaultKind::kLost:
        normal();
        Drop(req);
        res.status = 500;
        return;
      case FaultKind::kHangUp: {
        std::lock_guard<std::mutex> lock(hang_up_mu);
        hang_up.insert(PeerKey(req));
        return answer(normal());
      }
      case FaultKind::kDelay:
        std::this_thread::sleep_for(std::chrono::seconds(std::min(plan->seconds, 3600)));
        return answer(normal());
      case FaultKind::kLate: {
        SoapAnswer a = normal();
        std::this_thread::sleep_for(std::chrono::seconds(std::min(plan->seconds, 3600)));
        return answer(a);
      }
      case FaultKind::kObserved: {
        SoapAnswer a = normal();
        a.body = ObservedAnswer(a.body);
        return answer(a);
      }
      case FaultKind::kHttp500:
        res.status = 500;
        res.set_content(kHttp500Page, "text/html; charset=iso-8859-1");
        return;
      case FaultKind::kEmpty:
        return answer({200, ""});
      case FaultKind::kTruncate: {
        SoapAnswer a = normal();
        a.body.resize(a.body.size() / 2);
        return answer(a);
      }
      case FaultKind::kHuge: {
        SoapAnswer a = normal();
        a.body = PadAnswer(a.body, kHugeAnswerBytes);
        return answer(a);
      }
      case FaultKind::kLatin1: {
        SoapAnswer a = normal();
        a.body = Utf8ToLatin1(a.body);
        return answer(a);
      }
      case FaultKind::kSoapFault:
      case FaultKind::kErrors:
        return answer(fault_answer(*plan));
    }
  }

  void Routes() {
    server->Post(kWsaaPath, [this](const httplib::Request& req, httplib::Response& res) {
      ++logins;
      Serve(
          "loginCms", Service::kWsaa, req, res,
          [&] { return wsaa->LoginCms(req.has_header("SOAPAction"), req.body); },
          [&](const FaultPlan& p) {
            return WsaaFault(p.faultcode.empty() ? "ns1:wsn.unavailable" : p.faultcode,
                             p.faultstring.empty()
                                 ? "El servicio al que se desea acceder se encuentra "
                                   "moment\xc3\xa1neamente fuera de servicio"
                                 : p.faultstring,
                             options.production ? "wsaa-sim" : "wsaahomo-sim");
          });
    });
    server->Post(kRecPath, [this](const httplib::Request& req, httplib::Response& res) {
      std::string action = req.get_header_value("SOAPAction");
      // The operation is only told apart (a second parse) when a fault is armed.
      std::string op = faults.Empty() ? "" : Rec::OperationOf(action, req.body);
      Serve(
          op, Service::kRec, req, res, [&] { return rec->Handle(action, req.body); },
          [&](const FaultPlan& p) {
            if (p.kind == FaultKind::kErrors) return rec->ErrorsAnswer(op, p.errors);
            return Rec::Fault(p.faultcode.empty() ? "S:Server" : p.faultcode,
                              p.faultstring.empty() ? "Error interno del servicio" : p.faultstring);
          });
    });
    server->Get(kWsaaPath, [this](const httplib::Request& req, httplib::Response& res) {
      if (WantsWsdl(req)) {
        return res.set_content(RewriteAddress(wsaa_wsdl, BaseUrl() + kWsaaPath), "text/xml");
      }
      res.set_content("<h1>LoginCms</h1><p>Hi there, this is an AXIS service!</p>", "text/html");
    });
    server->Get(kRecPath, [this](const httplib::Request& req, httplib::Response& res) {
      if (WantsWsdl(req)) {
        return res.set_content(RewriteAddress(rec_wsdl, BaseUrl() + kRecPath), kSoapContentType);
      }
      res.set_content("<html><body><h1>Web Services</h1><p>RemCarneService</p></body></html>",
                      "text/html");
    });
    AdminRoutes();
    Hooks();
  }

  // Tells the connection guard that req has been read whole.
  void RequestRead(const httplib::Request& req) {
    if (guard) guard->RequestRead(req.remote_addr, req.remote_port);
  }

  // What runs around every request: the admin gate, and telling the
  // connection guard where requests (after the body, which is read after
  // this hook, when one follows) and answers end.
  void Hooks() {
    server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      // A request read from a connection the simulator has cut, or from one
      // whose peer is gone (it can no longer be named), cannot be answered:
      // it is not served.
      if (req.remote_port < 0 || (guard && guard->WasCut(req.remote_addr, req.remote_port))) {
        DropConnection(req);
        return httplib::Server::HandlerResponse::Handled;
      }
      if (!BodyFollows(req)) RequestRead(req);
      return AdminGate(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                 : httplib::Server::HandlerResponse::Handled;
    });
    server->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      if (guard) guard->Answered(req.remote_addr, req.remote_port);
      // An answer that closes its connection ends the TLS session cleanly
      // (close_notify), as servers do: without it the client cannot tell
      // the end from a cut connection and may drop the session.
      if (req.ssl && res.get_header_value("Connection") == "close") {
        SSL_shutdown(const_cast<SSL*>(req.ssl));
      }
      HangUpIfMarked(req);
      if (req.path == "/admin/stop" && res.status == 200 && stop_requested) server->stop();
    });
  }

  // The admin interface answers loopback peers only, and every call but the
  // health probe must carry the token as "Authorization: Bearer TOKEN".
  // False with the refusal in res.
  bool AdminGate(const httplib::Request& req, httplib::Response& res) const {
    if (req.path.rfind("/admin", 0) != 0) return true;
    if (!IsLoopback(req.remote_addr)) {
      res.status = 403;
      res.set_content("admin interface only on loopback\n", "text/plain");
      return false;
    }
    if (req.path == "/admin/health" || HasAdminToken(req)) return true;
    res.status = 401;
    res.set_header("WWW-Authenticate", "Bearer");
    res.set_content("admin token missing or wrong (see admin.token in the state folder)\n",
                    "text/plain");
    return false;
  }

  // Compares in constant time, so the answer's timing tells nothing of the token.
  bool HasAdminToken(const httplib::Request& req) const {
    const std::string prefix = "Bearer ";
    std::string given = req.get_header_value("Authorization");
    if (admin_token.empty() || given.rfind(prefix, 0) != 0) return false;
    given.erase(0, prefix.size());
    return given.size() == admin_token.size() &&
           CRYPTO_memcmp(given.data(), admin_token.data(), given.size()) == 0;
  }

  void AdminRoutes() {
    server->Get("/admin/health", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("OK\n", "text/plain");
    });
    server->Post("/admin/fault", [this](const httplib::Request& req, httplib::Response& res) {
      RequestRead(req);
      FaultPlan plan;
      auto kind = ParseFaultKind(req.get_param_value("kind"));
      std::string op = req.get_param_value("op");
      std::string problem;
      if (op.empty()) problem = "op is required";
      if (!kind)
        problem =
            "kind must be close, delay, http500, empty, soapfault, truncate, errors, huge, "
            "latin1, lost, hangup, late or observed";
      if (problem.empty()) {
        plan.kind = *kind;
        plan.count = req.has_param("count") ? std::atoi(req.get_param_value("count").c_str()) : 1;
        plan.seconds = std::atoi(req.get_param_value("seconds").c_str());
        plan.faultcode = req.get_param_value("faultcode");
        plan.faultstring = req.get_param_value("faultstring");
        if (plan.count < 1) problem = "count must be 1 or more";
        if ((plan.kind == FaultKind::kDelay || plan.kind == FaultKind::kLate) && plan.seconds < 1)
          problem = "seconds must be 1 or more";
        if (plan.kind == FaultKind::kErrors &&
            !ParseErrorList(req.get_param_value("codes"), &plan.errors)) {
          problem = "codes must be a list such as 170,4010:Texto";
        }
      }
      if (!problem.empty()) {
        res.status = 400;
        return res.set_content(problem + "\n", "text/plain");
      }
      faults.Arm(op, plan);
      res.set_content("OK\n", "text/plain");
    });
    server->Post("/admin/fault/clear", [this](const httplib::Request& req, httplib::Response& res) {
      RequestRead(req);
      faults.Clear();
      res.set_content("OK\n", "text/plain");
    });
    server->Get("/admin/faults", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(faults.Describe(), "text/plain");
    });
    server->Post("/admin/clock", [this](const httplib::Request& req, httplib::Response& res) {
      RequestRead(req);
      std::string now = req.get_param_value("now");
      if (now == "system" || now.empty()) {
        clock.SetFixed(std::nullopt);
      } else if (auto ms = ParseLocalTime(now)) {
        clock.SetFixed(*ms);
      } else {
        res.status = 400;
        return res.set_content("now must be YYYY-MM-DD hh:mm:ss or system\n", "text/plain");
      }
      res.set_content("OK\n", "text/plain");
    });
    server->Post("/admin/stop", [this](const httplib::Request& req, httplib::Response& res) {
      RequestRead(req);
      stop_requested = true;
      res.set_header("Connection", "close");
      res.set_content("OK\n", "text/plain");
    });
    server->Get("/admin/counters", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(Counters(), "text/plain");
    });
    server->Get("/admin/clock", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(FormatArgentinaTimestamp(clock.NowMs()) + "\n", "text/plain");
    });
  }
};

Simulator::Simulator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Simulator::~Simulator() { Stop(); }

std::unique_ptr<Simulator> Simulator::Create(const ServerOptions& options, std::string* error) {
  IgnoreBrokenPipes();
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->clock.SetFixed(options.fixed_now_ms);
  std::string dir = options.state_dir;
  impl->paths = StatePaths(dir);
  int64_t real_now = SystemNowSeconds();
  if (!EnsureState(impl->paths, real_now, &impl->authority, error)) return nullptr;
  if (std::string abs = AbsolutePath(dir); !abs.empty()) impl->paths = StatePaths(abs);
  impl->store = Store::Open(impl->paths.database, error);
  if (!impl->store) return nullptr;
  AfipFiles afip;
  if (!LoadAfipFiles(options.afip_dir, &afip, error)) return nullptr;
  impl->wsaa_wsdl = std::move(afip.login_wsdl);
  impl->rec_wsdl = std::move(afip.rec_wsdl);
  WsaaConfig wsaa_config;
  wsaa_config.production = options.production;
  wsaa_config.reuse_window_ms = options.reuse_window_ms;
  wsaa_config.hostname = options.production ? "wsaa-sim" : "wsaahomo-sim";
  impl->wsaa =
      std::make_unique<Wsaa>(impl->authority.ca_cert.get(), impl->authority.ticket_key.get(),
                             impl->store.get(), &impl->clock, wsaa_config);
  RecConfig rec_config;
  rec_config.production = options.production;
  rec_config.page_size = options.page_size;
  std::string schema_error;
  impl->rec = std::make_unique<Rec>(afip.rec_schema, impl->store.get(), impl->wsaa.get(),
                                    &impl->clock, rec_config, &schema_error);
  if (!schema_error.empty()) {
    *error = schema_error + " (RemCarneService.xsd" +
             (options.afip_dir.empty() ? std::string(", built in") : " in " + options.afip_dir) +
             ")";
    return nullptr;
  }

  if (options.http) {
    impl->server = std::make_unique<httplib::Server>();
  } else {
    std::vector<std::string> names = {"127.0.0.1", "::1", "localhost"};
    if (options.host != "0.0.0.0" && options.host != "::" &&
        std::find(names.begin(), names.end(), options.host) == names.end()) {
      names.push_back(options.host);
    }
    if (std::string hostname = HostName(); !hostname.empty()) names.push_back(hostname);
    if (!WriteServerCertificate(impl->paths, impl->authority, names, real_now, error)) {
      return nullptr;
    }
    auto ssl_server = std::make_unique<httplib::SSLServer>(impl->paths.server_cert.c_str(),
                                                           impl->paths.server_key.c_str());
    if (ssl_server->is_valid()) {
      if (std::string problem = impl->SetUpTls(ssl_server->ssl_context()); !problem.empty()) {
        *error = problem;
        return nullptr;
      }
    }
    impl->server = std::move(ssl_server);
  }
  if (!impl->server->is_valid()) {
    *error = "cannot set up the HTTPS server with " + impl->paths.server_cert;
    return nullptr;
  }
  int threads = options.threads > 0 ? options.threads : 1;
  Impl* raw = impl.get();
  impl->server->new_task_queue = [raw, threads] { return raw->guard->NewWorkerQueue(threads); };
  impl->server->set_tcp_nodelay(true);
  impl->server->set_payload_max_length(8 * 1024 * 1024);
  impl->server->set_read_timeout(30, 0);
  impl->server->set_keep_alive_timeout(std::max(options.idle_seconds, 1));
  // A kept connection carries up to 100 requests (Apache's default), not
  // cpp-httplib's 5: a run's whole table dump fits on one.
  impl->server->set_keep_alive_max_count(100);
  impl->Routes();
  // The server adds Keep-Alive to every answer that does not close; an answer
  // that says Connection: close (REC's, as AFIP's) keeps that alone.
  impl->server->set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.get_header_value("Connection") != "close") return;
    res.headers.erase("Keep-Alive");
    res.headers.erase("Connection");
    res.set_header("Connection", "close");
  });
  if (options.port == 0) {
    impl->port = impl->server->bind_to_any_port(options.host);
  } else {
    impl->port = impl->server->bind_to_port(options.host, options.port) ? options.port : -1;
  }
  if (impl->port <= 0) {
    *error = "cannot listen on " + options.host + ":" + std::to_string(options.port);
    return nullptr;
  }
  impl->guard = std::make_unique<ConnectionGuard>(
      impl->port, std::chrono::seconds(std::max(options.request_deadline_seconds, 1)));
  // Only now: a simulator already serving this folder keeps its token when
  // this one cannot take the port.
  if (!WriteAdminToken(impl->paths, &impl->admin_token, error)) return nullptr;
  std::unique_ptr<Simulator> sim(new Simulator(std::move(impl)));
  std::string text;
  for (const std::string& line : sim->Facts()) text += line + "\n";
  if (!WriteFile(sim->impl_->paths.endpoint, text, false)) {
    *error = "cannot write " + sim->impl_->paths.endpoint;
    return nullptr;
  }
  return sim;
}

std::vector<std::string> Simulator::Facts() const {
  std::string url = impl_->BaseUrl();
  return {"URL " + url,
          "WSAA " + url + kWsaaPath,
          "REC " + url + kRecPath,
          "CA " + (impl_->options.http ? std::string("-") : impl_->paths.ca_cert),
          "ADMIN " + url + "/admin",
          "STATE " + impl_->paths.dir,
          std::string("MODE ") + (impl_->options.production ? "production" : "homologation")};
}

int Simulator::port() const { return impl_->port; }
std::string Simulator::base_url() const { return impl_->BaseUrl(); }
std::string Simulator::ca_file() const { return impl_->paths.ca_cert; }
Clock& Simulator::clock() { return impl_->clock; }
FaultBoard& Simulator::faults() { return impl_->faults; }

void Simulator::Run() { impl_->server->listen_after_bind(); }

void Simulator::Start() {
  impl_->thread = std::thread([this] { Run(); });
  for (int i = 0; i < 5000 && !impl_->server->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Simulator::Stop() {
  if (!impl_) return;
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool IssueCertificate(const IssueOptions& o, std::string* error) {
  if (!IsValidCuit(o.cuit)) {
    *error = "not a valid CUIT: " + o.cuit;
    return false;
  }
  for (const std::string& c : o.represents) {
    if (!IsValidCuit(c)) {
      *error = "not a valid CUIT: " + c;
      return false;
    }
  }
  if (o.alias.empty() || o.out.empty()) {
    *error = "the alias and the output file are required";
    return false;
  }
  int64_t now = SystemNowSeconds();
  StatePaths paths(o.state_dir);
  Authority authority;
  if (!EnsureState(paths, now, &authority, error)) return false;
  auto store = Store::Open(paths.database, error);
  if (!store) return false;

  EvpPkeyPtr key = GenerateRsaKey(2048);
  CertProfile profile;
  profile.subject = {
      {"C", "AR"}, {"O", o.organization}, {"CN", o.alias}, {"serialNumber", "CUIT " + o.cuit}};
  profile.not_before = o.valid_from_s ? *o.valid_from_s : now - 24 * 3600;
  profile.not_after = profile.not_before + static_cast<int64_t>(o.days) * 24 * 3600;
  X509Ptr cert =
      MakeCertificate(profile, key.get(), authority.ca_cert.get(), authority.ca_key.get());
  if (!cert) {
    *error = "cannot build the certificate";
    return false;
  }
  std::string p12 = MakePkcs12(key.get(), cert.get(), authority.ca_cert.get(), o.password, o.alias);
  if (p12.empty() || !WriteFile(o.out, p12, true)) {
    *error = "cannot write " + o.out;
    return false;
  }
  if (!store->PutCert(CertificateRecord(cert.get(), o.cuit, o.alias, o.represents, o.services))) {
    *error = "cannot register the certificate in " + paths.database;
    return false;
  }
  return true;
}

bool CallAdmin(const std::string& base_url, const std::string& ca_file, const std::string& token,
               const std::string& method, const std::string& target, std::string* reply,
               std::string* error) {
  httplib::Client client(base_url);
  // Whatever profile the simulator speaks: no finite-field DHE, whose
  // 1024-bit group the AFIP profile would pick and OpenSSL would refuse.
  if (SSL_CTX* ctx = client.ssl_context()) SSL_CTX_set_cipher_list(ctx, "DEFAULT:!kDHE");
  client.set_bearer_token_auth(token.c_str());
  if (!ca_file.empty()) {
    client.set_ca_cert_path(ca_file.c_str());
    client.enable_server_certificate_verification(true);
  }
  client.set_connection_timeout(10, 0);
  auto res = method == "GET" ? client.Get(target.c_str())
                             : client.Post(target.c_str(), "", "application/x-www-form-urlencoded");
  if (!res) {
    *error = "cannot reach " + base_url + ": " + httplib::to_string(res.error());
    return false;
  }
  *reply = res->body;
  if (res->status != 200) {
    *error = "the simulator answered " + std::to_string(res->status) + ": " + res->body;
    return false;
  }
  return true;
}

}  // namespace afipsim
