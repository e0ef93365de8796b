// Throughput of afip-sim on loopback: a reference-table query and
// generarRemito, each with 1, 2 and 4 concurrent clients over HTTPS with
// keep-alive connections. Reports calls per second.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pkcs12.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "pki.h"
#include "server.h"
#include "state.h"

namespace {

using afipsim::Base64Encode;

const char kCuit[] = "20111111112";
const char kNs[] = "http://ar.gob.afip.wsremcarne/RemCarneService/";

struct Shared {
  std::string dir;
  std::unique_ptr<afipsim::Simulator> sim;
  std::string token, sign;
};

size_t Collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// One keep-alive HTTPS client.
class Client {
 public:
  explicit Client(const std::string& ca) : curl_(curl_easy_init()) {
    curl_easy_setopt(curl_, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  }
  ~Client() { curl_easy_cleanup(curl_); }
  const std::string& Post(const std::string& url, const std::string& body,
                          const std::string& action) {
    body_.clear();
    curl_slist* headers = curl_slist_append(nullptr, ("SOAPAction: " + action).c_str());
    headers = curl_slist_append(headers, "Content-Type: text/xml;charset=UTF-8");
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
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

std::string Between(const std::string& s, const std::string& open, const std::string& close) {
  size_t b = s.find(open);
  if (b == std::string::npos) return {};
  b += open.size();
  return s.substr(b, s.find(close, b) - b);
}

std::string Unescape(std::string s) {
  for (auto [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"},
                          {"&gt;", ">"},
                          {"&quot;", "\""},
                          {"&amp;", "&"}}) {
    for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, from.size(), to);
  }
  return s;
}

std::string LocalXs(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// Starts the simulator once and obtains a ticket for the benchmark's CUIT.
Shared& Setup() {
  static Shared* shared = [] {
    auto* s = new Shared;
    char pattern[] = "/tmp/afip-sim-bench-XXXXXX";
    s->dir = mkdtemp(pattern);
    afipsim::ServerOptions o;
    o.state_dir = s->dir + "/state";
    o.afip_dir = VEXOREC_AFIP_DIR;
    o.port = 0;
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
    std::string der;
    afipsim::ReadFile(io.out, &der);
    BIO* bio = BIO_new_mem_buf(der.data(), static_cast<int>(der.size()));
    PKCS12* p12 = d2i_PKCS12_bio(bio, nullptr);
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    PKCS12_parse(p12, "", &key, &cert, nullptr);
    time_t now = time(nullptr);
    std::string tra =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><loginTicketRequest "
        "version=\"1.0\"><header><uniqueId>1</uniqueId><generationTime>" +
        LocalXs(now - 3600) + "</generationTime><expirationTime>" + LocalXs(now + 3600) +
        "</expirationTime></header><service>wsremcarne</service>"
        "</loginTicketRequest>";
    BIO* in = BIO_new_mem_buf(tra.data(), static_cast<int>(tra.size()));
    CMS_ContentInfo* cms = CMS_sign(cert, key, nullptr, in, CMS_BINARY);
    BIO* out = BIO_new(BIO_s_mem());
    i2d_CMS_bio(out, cms);
    char* data = nullptr;
    long len = BIO_get_mem_data(out, &data);
    std::string envelope =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><loginCms>"
        "<in0>" +
        Base64Encode(std::string(data, static_cast<size_t>(len))) +
        "</in0></loginCms></s:Body></s:Envelope>";
    Client client(s->sim->ca_file());
    std::string ticket =
        Unescape(client.Post(s->sim->base_url() + "/ws/services/LoginCms", envelope, "None"));
    s->token = Between(ticket, "<token>", "</token>");
    s->sign = Between(ticket, "<sign>", "</sign>");
    BIO_free(out);
    BIO_free(in);
    BIO_free(bio);
    CMS_ContentInfo_free(cms);
    PKCS12_free(p12);
    EVP_PKEY_free(key);
    X509_free(cert);
    return s;
  }();
  return *shared;
}

std::string Request(const Shared& s, const std::string& op, const std::string& body) {
  return "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:rem=\"" +
         std::string(kNs) + "\"><soapenv:Header/><soapenv:Body><rem:" + op +
         "Request><authRequest><token>" + s.token + "</token><sign>" + s.sign +
         "</sign><cuitRepresentada>" + kCuit + "</cuitRepresentada></authRequest>" + body +
         "</rem:" + op + "Request></soapenv:Body></soapenv:Envelope>";
}

void Check(benchmark::State& state, const std::string& answer, const char* expected) {
  if (answer.find(expected) == std::string::npos)
    state.SkipWithError(answer.substr(0, 300).c_str());
}

void BM_TableQuery(benchmark::State& state) {
  Shared& s = Setup();
  Client client(s.sim->ca_file());
  std::string url = s.sim->base_url() + "/wsremcarne/RemCarneService";
  std::string body = Request(s, "consultarTiposEstado", "");
  for (auto _ : state) {
    Check(state, client.Post(url, body, std::string(kNs) + "consultarTiposEstado"), "<codigo>PEM");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GenerarRemito(benchmark::State& state) {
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

BENCHMARK(BM_TableQuery)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_GenerarRemito)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
