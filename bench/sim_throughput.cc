// SPDX-License-Identifier: Apache-2.0
// Throughput of afip-sim on loopback: a reference-table query and
// generarRemito, each with 1, 2 and 4 concurrent clients over HTTPS with
// keep-alive connections. Reports calls per second.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "clock.h"
#include "server.h"
#include "stock_client.h"

namespace {

// The bench certificate is issued for this CUIT, the REC requests are made for it, and each
// waybill names it as cuitTitularMercaderia.
const char kCuit[] = "20111111112";
const char kNs[] = "http://ar.gob.afip.wsremcarne/RemCarneService/";

// Filled once by Setup and only read afterwards, so the benchmark threads use it without a lock.
struct Shared {
  std::string dir;
  std::unique_ptr<afipsim::Simulator> sim;
  afipsim::Ticket ticket;
};

// libcurl may hand over one answer in several pieces, hence the append. Returning any count other
// than the bytes received would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// One keep-alive HTTPS client.
class Client {
 public:
  // The handle keeps the address of body_, so a Client has to stay where it was built.
  // CURLOPT_NOSIGNAL keeps libcurl from using signals for timeouts, which would not suit a process
  // with several threads.
  explicit Client(const std::string& ca) : curl_(curl_easy_init()) {
    curl_easy_setopt(curl_, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  }
  ~Client() { curl_easy_cleanup(curl_); }
  // The result refers to the client's own buffer, which the next Post clears. A failed transfer
  // leaves only what had arrived, and Check then misses the expected text.
  const std::string& Post(const std::string& url, const std::string& body,
                          const std::string& action) {
    body_.clear();
    curl_slist* headers = curl_slist_append(nullptr, ("SOAPAction: " + action).c_str());
    headers = curl_slist_append(headers, "Content-Type: text/xml;charset=UTF-8");
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps this pointer instead of copying the data, so the body must outlive
    // curl_easy_perform.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_perform(curl_);
    curl_slist_free_all(headers);
    return body_;
  }

 private:
  CURL* curl_;
  std::string body_;
};

// Starts the simulator once and obtains a ticket for the benchmark's CUIT.
Shared& Setup() {
  // One thread initializes a function-local static while the others wait, so concurrent benchmark
  // threads share one simulator and one ticket. The object is never deleted.
  static Shared* shared = [] {
    auto* s = new Shared;
    char pattern[] = "/tmp/afip-sim-bench-XXXXXX";
    s->dir = mkdtemp(pattern);
    afipsim::ServerOptions o;
    o.state_dir = s->dir + "/state";
    o.port = 0;
    // Kept-alive connections measure the service, not TLS handshakes: AFIP's
    // transport closes every REC connection.
    o.content_length = true;
    std::string error;
    s->sim = afipsim::Simulator::Create(o, &error);
    if (!s->sim) {
      std::fprintf(stderr, "sim_throughput: %s\n", error.c_str());
      std::exit(1);
    }
    s->sim->Start();
    afipsim::IssueOptions io;
    io.state_dir = o.state_dir;
    io.cuit = kCuit;
    io.alias = "bench";
    io.out = s->dir + "/bench.pfx";
    if (!afipsim::IssueCertificate(io, &error)) {
      std::fprintf(stderr, "sim_throughput: %s\n", error.c_str());
      std::exit(1);
    }
    auto id = afipsim::LoadPkcs12(io.out, "");
    if (!id) std::exit(1);
    // In milliseconds: the login request spans one hour (3600000 ms) either side of now.
    int64_t now = afipsim::SystemNowSeconds() * 1000;
    std::string tra =
        afipsim::MakeTra(afipsim::LocalXsTime(now - 3600000), afipsim::LocalXsTime(now + 3600000));
    Client client(s->sim->ca_file());
    std::string answer = client.Post(s->sim->base_url() + "/ws/services/LoginCms",
                                     afipsim::LoginEnvelope(afipsim::SignCms(tra, *id)), "None");
    // The text of loginCmsReturn is itself XML, so token and sign are taken out in a second step.
    std::string ticket = afipsim::FirstText(answer, "loginCmsReturn");
    s->ticket = {afipsim::FirstText(ticket, "token"), afipsim::FirstText(ticket, "sign")};
    return s;
  }();
  return *shared;
}

std::string Request(const Shared& s, const std::string& op, const std::string& body) {
  return afipsim::RecEnvelope(op, s.ticket, kCuit, body);
}

void Check(benchmark::State& state, const std::string& answer, const char* expected) {
  if (answer.find(expected) == std::string::npos)
    state.SkipWithError(answer.substr(0, 300).c_str());
}

void BM_TableQuery(benchmark::State& state) {
  Shared& s = Setup();
  // Setup has to come first: its own Client calls curl_easy_init, which also sets up libcurl
  // globally, before the threads create their handles side by side. An easy handle must not be
  // shared between running threads, so each has its own. The connection is opened by the first
  // Post, inside the timed loop.
  Client client(s.sim->ca_file());
  std::string url = s.sim->base_url() + "/wsremcarne/RemCarneService";
  std::string body = Request(s, "consultarTiposEstado", "");
  for (auto _ : state) {
    Check(state, client.Post(url, body, std::string(kNs) + "consultarTiposEstado"), "<codigo>PEM");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GenerarRemito(benchmark::State& state) {
  // Static, so the count goes on across threads and repeated runs against the same simulator: if
  // one run ends with idReq 500, the next starts at 501.
  static std::atomic<long> next_id{1};
  Shared& s = Setup();
  Client client(s.sim->ca_file());
  std::string url = s.sim->base_url() + "/wsremcarne/RemCarneService";
  for (auto _ : state) {
    std::string body =
        "<idReq>" + std::to_string(next_id++) +
        "</idReq><remito><tipoComprobante>995</tipoComprobante><tipoMovimiento>ENV"
        "</tipoMovimiento><puntoEmision>1</puntoEmision><cuitTitularMercaderia>" +
        kCuit +
        "</cuitTitularMercaderia><viaje><cuitTransportista>20111111112</cuitTransportista>"
        "<fechaInicioViaje>2024-03-01</fechaInicioViaje><distanciaKm>10</distanciaKm><vehiculo>"
        "<dominioVehiculo>AA000AA</dominioVehiculo></vehiculo></viaje><arrayMercaderias>"
        "<mercaderia><orden>1</orden><codTipoProd>1.1</codTipoProd><kilos>100</kilos>"
        "</mercaderia></arrayMercaderias></remito>";
    Check(state,
          client.Post(url, Request(s, "generarRemito", body), std::string(kNs) + "generarRemito"),
          "<estado>EMI</estado>");
  }
  state.SetItemsProcessed(state.iterations());
}

// Much of a call is spent waiting for the server, which the client thread's CPU time does not
// show; wall-clock time makes items per second the rate of calls.
BENCHMARK(BM_TableQuery)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_GenerarRemito)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
