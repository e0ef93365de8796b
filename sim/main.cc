// SPDX-License-Identifier: Apache-2.0
// afip-sim: a local stand-in for AFIP's WSAA and RemCarneService.
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "console.h"
#include "csr_signing.h"
#include "process.h"
#include "server.h"
#include "state.h"

namespace {

// Printed to standard output with exit status 0 when help is asked for, and to standard error with
// status 2 when the command is absent or unknown. The text is kept by hand: a flag shown here
// without a value must also stand in the list of switches that main hands to ParseFlags for its
// command.
const char kUsage[] =
    "usage:\n"
    "  afip-sim serve [--listen HOST:PORT] [--state DIR] [--production] [--http]\n"
    "                 [--content-length] [--keep-alive] [--tls12] [--tls-profile P]\n"
    "                 [--afip-dir DIR]\n"
    "                 [--now \"YYYY-MM-DD hh:mm:ss\"]\n"
    "                 [--page-size N] [--ticket-reuse-minutes N] [--threads N]\n"
    "  afip-sim issue-cert --cuit CUIT --alias NAME --out FILE.pfx [--password P |\n"
    "                 --password-file F] [--represents CUIT,...] [--org NAME]\n"
    "                 [--services wsremcarne,...] [--valid-from \"YYYY-MM-DD hh:mm:ss\"]\n"
    "                 [--days N] [--state DIR]\n"
    "  afip-sim sign-csr --csr FILE.csr --out FILE.crt [--represents CUIT,...]\n"
    "                 [--services wsremcarne,...] [--valid-from \"YYYY-MM-DD hh:mm:ss\"]\n"
    "                 [--days N] [--state DIR]\n"
    "  afip-sim fault [--state DIR] [--url URL [--ca FILE]] --op OPERATION --kind KIND\n"
    "                 [--count N] [--seconds S] [--codes 170,4010:Texto]\n"
    "                 [--faultcode CODE] [--faultstring TEXT]\n"
    "  afip-sim fault [--state DIR] [--url URL [--ca FILE]] --clear\n"
    "  afip-sim clock [--state DIR] [--url URL [--ca FILE]]\n"
    "                 [--now \"YYYY-MM-DD hh:mm:ss\"|system]\n"
    "  afip-sim counters [--state DIR] [--url URL [--ca FILE]]\n"
    "  afip-sim wait [--state DIR] [--seconds N]\n"
    "  afip-sim stop [--state DIR] [--url URL [--ca FILE]]\n"
    "  afip-sim --version\n"
    "KIND: close, delay, http500, empty, soapfault, truncate, errors, huge, latin1,\n"
    "      lost (carried out, connection closed unanswered), hangup (answered, then\n"
    "      the connection closed), late (carried out at once, answered after\n"
    "      --seconds), observed (carried out, answered with result O, an event and\n"
    "      an observation).\n"
    "OPERATION: loginCms, a RemCarneService operation, or * for any.\n"
    "--keep-alive: REC answers keep the connection open (AFIP's close it).\n"
    "--tls12: TLS 1.2 at most.\n"
    "--tls-profile: modern (default: TLS 1.2 and 1.3, ECDHE first), afip (AFIP's\n"
    "      servers: TLS 1.2 only, DHE with a 1024-bit group preferred, RSA key\n"
    "      exchange also offered) or dhe-only (TLS 1.2, DHE with a 1024-bit group\n"
    "      alone, which clients at OpenSSL's default security level refuse).\n"
    "counters: TCP connections, full and resumed TLS handshakes, full handshakes by\n"
    "      key exchange, SOAP requests, WSAA logins.\n"
    "wait: until the simulator of the state folder answers (default 30 seconds);\n"
    "      exit status 1 when it does not.\n"
    "stop: the simulator finishes the answers under way and ends.\n"
    "clock without --now: the simulator's time in Argentina (YYYY-MM-DDThh:mm:ss.fff-03:00).\n"
    "fault, clock, counters and stop take the admin token from the state folder\n"
    "      (admin.token).\n";

using Flags = std::map<std::string, std::string>;

// Parses "--name value" pairs and bare "--switch" flags (value "1").
bool ParseFlags(int argc, char** argv, const std::vector<std::string>& switches, Flags* out) {
  // argv[0] is the program and argv[1] the command, so flags start at 2. A flag given twice keeps
  // its last value.
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      std::cerr << "afip-sim: unexpected argument " << arg << "\n";
      return false;
    }
    std::string name = arg.substr(2);
    // The list of switches decides whether the next argument is consumed. With "production" in it,
    // "--production --http" sets two flags; a switch left out of the list would take "--http" as
    // its value. For the same reason a value may itself begin with "--".
    if (std::find(switches.begin(), switches.end(), name) != switches.end()) {
      (*out)[name] = "1";
    } else if (i + 1 < argc) {
      (*out)[name] = argv[++i];
    } else {
      std::cerr << "afip-sim: " << arg << " needs a value\n";
      return false;
    }
  }
  return true;
}

// The fallback stands in only for a flag that is absent; one given with an empty value yields that
// empty value. Callers pass an option's current value as the fallback to keep its default.
std::string Get(const Flags& f, const std::string& name, const std::string& fallback = "") {
  auto it = f.find(name);
  return it == f.end() ? fallback : it->second;
}

// Accepts decimal text from 0 to 1000000000, a cap that fits an int. "12x" fails because strtol
// stops at the x, and a number too big for a long comes back as the largest long, which is over
// the cap. On failure *out keeps what it held. Callers that need at least 1 test for that
// themselves.
bool ToInt(const std::string& text, int* out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 0 || v > 1000000000) return false;
  *out = static_cast<int>(v);
  return true;
}

// Empty pieces are dropped, so "a,,b" gives a and b, and an empty text gives an empty list. Spaces
// around a piece stay part of it.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// Percent-encodes a query value byte by byte: a space becomes %20, and a two-byte UTF-8 letter
// such as C3 B3 becomes %C3%B3. The star is left as it is, so the operation "*" travels unchanged.
std::string UrlEncode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: isalnum is undefined for negative values other than EOF, and the
  // shift by 4 below must give an index from 0 to 15.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '*') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Returns the exit status for errors, so that a command can report and leave in one statement.
// WaitCommand's timeout does not go through here, since it ends with status 1.
int Fail(const std::string& message) {
  std::cerr << "afip-sim: " << message << "\n";
  return 2;
}

// Checks the flags before anything is started, so a bad value ends the command with no simulator
// created. After that the order matters: stop requests are caught, the simulator is created, its
// facts and READY are printed, the stop handler is set, and Run serves.
int Serve(const Flags& f) {
  afipsim::ServerOptions o;
  o.state_dir = Get(f, "state", o.state_dir);
  o.afip_dir = Get(f, "afip-dir");
  o.production = f.count("production") > 0;
  o.http = f.count("http") > 0;
  o.content_length = f.count("content-length") > 0;
  o.keep_alive = f.count("keep-alive") > 0;
  o.tls12 = f.count("tls12") > 0;
  if (f.count("tls-profile") && !afipsim::ParseTlsProfile(Get(f, "tls-profile"), &o.tls_profile)) {
    return Fail("--tls-profile takes modern, afip or dhe-only");
  }
  std::string listen = Get(f, "listen", "127.0.0.1:8443");
  size_t colon = listen.rfind(':');
  // The last colon separates the port, because an IPv6 host has colons of its own. "[::1]:8443"
  // splits into "[::1]" and 8443, and the brackets are then taken off to leave "::1".
  if (colon == std::string::npos || !ToInt(listen.substr(colon + 1), &o.port) || o.port > 65535) {
    return Fail("--listen takes HOST:PORT");
  }
  o.host = listen.substr(0, colon);
  if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']') {
    o.host = o.host.substr(1, o.host.size() - 2);
  }
  // ToInt runs only when the flag is given, so without it the default from ServerOptions stays.
  if (f.count("page-size") && (!ToInt(Get(f, "page-size"), &o.page_size) || o.page_size < 1)) {
    return Fail("--page-size takes a number of 1 or more");
  }
  int minutes = 10;
  if (f.count("ticket-reuse-minutes") && !ToInt(Get(f, "ticket-reuse-minutes"), &minutes)) {
    return Fail("--ticket-reuse-minutes takes a number of minutes (0 turns the rule off)");
  }
  // Widened before multiplying: the default of 10 minutes is 600000 ms, but the largest count
  // ToInt lets through, 1000000000, would overflow an int.
  o.reuse_window_ms = static_cast<int64_t>(minutes) * 60 * 1000;
  if (f.count("threads") && (!ToInt(Get(f, "threads"), &o.threads) || o.threads < 1)) {
    return Fail("--threads takes a number of 1 or more");
  }
  if (f.count("now")) {
    o.fixed_now_ms = afipsim::ParseLocalTime(Get(f, "now"));
    if (!o.fixed_now_ms) return Fail("--now takes \"YYYY-MM-DD hh:mm:ss\"");
  }

  // A request to stop is taken by one thread that stops the server in order.
  afipsim::CatchStopRequests();

  std::string error;
  auto sim = afipsim::Simulator::Create(o, &error);
  if (!sim) return Fail(error);
  // These lines are for a program that starts the simulator and reads its output. READY comes
  // last, and its endl flushes everything before Run begins; into a pipe the lines could otherwise
  // sit in the buffer while the server runs.
  for (const std::string& line : sim->Facts()) std::cout << line << "\n";
  std::cout << "READY" << std::endl;

  // The handler borrows this pointer; sim keeps ownership until Serve returns.
  afipsim::Simulator* running = sim.get();
  afipsim::OnStopRequest([running] { running->Stop(); });
  sim->Run();
  return 0;
}

// Reads the options both ways of making a certificate share: whom it may
// represent, its services and its validity. "" when they are sound, else
// what is wrong.
template <typename Options>
std::string ReadCertificateTerms(const Flags& f, Options* o) {
  // A template because IssueOptions and SignCsrOptions are separate types with the same field
  // names. Renaming one of these fields in either type breaks the build here.
  o->represents = SplitList(Get(f, "represents"));
  // Replaced only when given, so the default services survive; a list given replaces them and does
  // not add to them.
  if (f.count("services")) o->services = SplitList(Get(f, "services"));
  if (f.count("valid-from")) {
    auto ms = afipsim::ParseLocalTime(Get(f, "valid-from"));
    if (!ms) return "--valid-from takes \"YYYY-MM-DD hh:mm:ss\"";
    // Parsed in milliseconds, kept in seconds. Without the flag the field stays unset.
    o->valid_from_s = *ms / 1000;
  }
  if (f.count("days") && (!ToInt(Get(f, "days"), &o->days) || o->days < 1)) {
    return "--days takes a number of 1 or more";
  }
  return "";
}

int IssueCert(const Flags& f) {
  afipsim::IssueOptions o;
  o.state_dir = Get(f, "state", o.state_dir);
  o.cuit = Get(f, "cuit");
  o.alias = Get(f, "alias");
  o.out = Get(f, "out");
  o.organization = Get(f, "org", o.organization);
  o.password = Get(f, "password");
  // Read after --password into the same field, so the file wins when both are given.
  if (f.count("password-file")) {
    if (!afipsim::ReadFile(Get(f, "password-file"), &o.password)) {
      return Fail("cannot read " + Get(f, "password-file"));
    }
    // Line ends that an editor leaves at the end of the file are not part of the password:
    // "abc\r\n" becomes "abc". Spaces are kept.
    while (!o.password.empty() && (o.password.back() == '\n' || o.password.back() == '\r')) {
      o.password.pop_back();
    }
  }
  if (std::string bad = ReadCertificateTerms(f, &o); !bad.empty()) return Fail(bad);
  if (o.cuit.empty() || o.alias.empty() || o.out.empty()) {
    return Fail("issue-cert needs --cuit, --alias and --out");
  }
  std::string error;
  if (!afipsim::IssueCertificate(o, &error)) return Fail(error);
  std::cout << "CERT " << o.out << std::endl;
  return 0;
}

// AFIP's certificate page: a request in, a certificate out, registered.
int SignCsr(const Flags& f) {
  afipsim::SignCsrOptions o;
  o.state_dir = Get(f, "state", o.state_dir);
  o.csr = Get(f, "csr");
  o.out = Get(f, "out");
  if (std::string bad = ReadCertificateTerms(f, &o); !bad.empty()) return Fail(bad);
  if (o.csr.empty() || o.out.empty()) return Fail("sign-csr needs --csr and --out");
  std::string error;
  if (!afipsim::SignCertificateRequest(o, &error)) return Fail(error);
  std::cout << "CERT " << o.out << std::endl;
  return 0;
}

// Finds the server's URL and CA from the flags or the state folder.
bool Endpoint(const Flags& f, std::string* url, std::string* ca) {
  // An explicit URL wins and the state folder is not looked at. Without --ca beside it, *ca
  // becomes empty.
  if (f.count("url")) {
    *url = Get(f, "url");
    *ca = Get(f, "ca");
    return true;
  }
  std::string text;
  std::string dir = Get(f, "state", "afip-sim-state");
  if (!afipsim::ReadFile(afipsim::StatePaths(dir).endpoint, &text)) return false;
  std::istringstream in(text);
  std::string line;
  // The endpoint file holds one "NAME value" pair to a line, and lines with other names are passed
  // over. A CA of "-" means there is none and is handed on as an empty path.
  while (std::getline(in, line)) {
    if (line.rfind("URL ", 0) == 0) *url = line.substr(4);
    if (line.rfind("CA ", 0) == 0) *ca = line.substr(3) == "-" ? "" : line.substr(3);
  }
  // *url is written only when a URL line is found, so the caller must pass it in empty for this
  // test to mean anything.
  return !url->empty();
}

// Sends one request to the running simulator and prints its reply unchanged. The fault, clock,
// counters and stop commands all end here.
int Admin(const Flags& f, const std::string& target, const std::string& method = "POST") {
  std::string url, ca, token, reply, error;
  if (!Endpoint(f, &url, &ca)) return Fail("no running simulator found; give --state or --url");
  // The token comes from the state folder even when --url names the server, so a simulator with
  // another folder needs --state as well.
  afipsim::StatePaths paths(Get(f, "state", "afip-sim-state"));
  if (!afipsim::ReadAdminToken(paths, &token)) {
    return Fail("cannot read the admin token " + paths.admin_token + "; give --state");
  }
  if (!afipsim::CallAdmin(url, ca, token, method, target, &reply, &error)) return Fail(error);
  std::cout << reply;
  return 0;
}

int FaultCommand(const Flags& f) {
  // Clearing wins over any other flag of the command.
  if (f.count("clear")) return Admin(f, "/admin/fault/clear");
  if (!f.count("op") || !f.count("kind")) return Fail("fault needs --op and --kind (or --clear)");
  std::string target =
      "/admin/fault?op=" + UrlEncode(Get(f, "op")) + "&kind=" + UrlEncode(Get(f, "kind"));
  // Only what was given is sent, as text and without a check here. "--op * --kind errors --codes
  // 170,4010:Texto" asks for /admin/fault?op=*&kind=errors&codes=170%2C4010%3ATexto.
  for (const char* name : {"count", "seconds", "codes", "faultcode", "faultstring"}) {
    if (f.count(name)) target += std::string("&") + name + "=" + UrlEncode(Get(f, name));
  }
  return Admin(f, target);
}

int CountersCommand(const Flags& f) { return Admin(f, "/admin/counters", "GET"); }

int StopCommand(const Flags& f) { return Admin(f, "/admin/stop"); }

// Polls the state folder's simulator until it answers its health probe.
int WaitCommand(const Flags& f) {
  int seconds = 30;
  if (f.count("seconds") && !ToInt(Get(f, "seconds"), &seconds)) {
    return Fail("--seconds takes a number of seconds");
  }
  // The steady clock keeps the wait right when the system's time is changed meanwhile.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string url, ca, reply, error;
  for (;;) {
    // Endpoint is asked again in each round, because the simulator may write its endpoint file
    // only after the wait began. Clearing the URL keeps one from an earlier round from passing as
    // found.
    url.clear();
    if (Endpoint(f, &url, &ca) &&
        afipsim::CallAdmin(url, ca, "", "GET", "/admin/health", &reply, &error)) {
      std::cout << "READY " << url << std::endl;
      return 0;
    }
    // Tested after a try, so "--seconds 0" still probes once. A probe under way is not cut short
    // by the deadline.
    if (std::chrono::steady_clock::now() >= deadline) {
      std::cerr << "afip-sim: no simulator answered in " << seconds << " seconds\n";
      // Status 1 lets a script tell a simulator that did not answer from a wrong flag, which gives
      // 2.
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// Sets the simulator's clock, or with no --now prints it.
int ClockCommand(const Flags& f) {
  if (!f.count("now")) return Admin(f, "/admin/clock", "GET");
  // The value goes on unparsed, so "system" and a time take the same path.
  return Admin(f, "/admin/clock?now=" + UrlEncode(Get(f, "now")));
}

// The simulator's version, the OpenSSL it runs on and the Debian sources of
// the libraries built in.
void PrintVersion() {
  std::cout << "afip-sim " AFIPSIM_VERSION "\n" << OpenSSL_version(OPENSSL_VERSION) << "\n";
  std::string sources;
  for (const char* source : {AFIPSIM_OPENSSL_SOURCE, AFIPSIM_HTTPLIB_SOURCE}) {
    // A source whose macro is empty is left out, and with both empty the whole line is not
    // printed.
    if (*source == '\0') continue;
    sources += (sources.empty() ? "" : ", ") + std::string(source);
  }
  if (!sources.empty()) std::cout << "Debian sources built in: " << sources << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  afipsim::HardenProcess();
  // Has to precede every write to the standard streams, the usage text and flag errors included.
  afipsim::ShowUtf8OnConsole();
  // Nothing is read from an OpenSSL configuration file, which a place
  // others can write could hold.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = argv[1];
  Flags flags;
  if (command == "serve") {
    // These five are the flags of serve that take no value; a new one must be added here as well
    // as in Serve.
    if (!ParseFlags(argc, argv, {"production", "http", "content-length", "keep-alive", "tls12"},
                    &flags))
      return 2;
    return Serve(flags);
  }
  if (command == "issue-cert") {
    if (!ParseFlags(argc, argv, {}, &flags)) return 2;
    return IssueCert(flags);
  }
  if (command == "sign-csr") {
    if (!ParseFlags(argc, argv, {}, &flags)) return 2;
    return SignCsr(flags);
  }
  if (command == "fault") {
    // "clear" is the one switch here; the other flags of fault take a value.
    if (!ParseFlags(argc, argv, {"clear"}, &flags)) return 2;
    return FaultCommand(flags);
  }
  if (command == "counters") {
    if (!ParseFlags(argc, argv, {}, &flags)) return 2;
    return CountersCommand(flags);
  }
  if (command == "stop") {
    if (!ParseFlags(argc, argv, {}, &flags)) return 2;
    return StopCommand(flags);
  }
  if (command == "wait") {
    if (!ParseFlags(argc, argv, {}, &flags)) return 2;
    return WaitCommand(flags);
  }
  if (command == "clock") {
    if (!ParseFlags(argc, argv, {}, &flags)) return 2;
    return ClockCommand(flags);
  }
  if (command == "--version" || command == "version") {
    PrintVersion();
    return 0;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  std::cerr << kUsage;
  return 2;
}
