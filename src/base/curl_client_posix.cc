#include "base/curl_client.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/x509_vfy.h>

#include <string>

namespace vexorec {

// ECDHE first, then RSA key exchange; AEAD before CBC; never DHE, nor
// anything without authentication or encryption. "@SECLEVEL=2" holds the
// level whatever the system's OpenSSL configuration says (the program
// reads none).
const char kClientTls12Suites[] =
    "ECDHE+AESGCM:ECDHE+CHACHA20:ECDHE+AES:kRSA+AESGCM:kRSA+AES"
    ":!kDHE:!aNULL:!eNULL:!PSK:!SRP:!DSS:@SECLEVEL=2";

namespace {

// libcurl, loaded on the first HTTP exchange rather than with the program:
// it pulls in some thirty libraries of its own (TLS, LDAP, Kerberos, SSH,
// IDN...) whose loading and symbol binding cost more than the whole rest
// of a run's start-up, and runs that end before any exchange need none.
struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_reset) easy_reset;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

template <typename F>
bool Resolve(void* lib, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(lib, name));
  return *out != nullptr;
}

// The loaded and initialised library, or nullptr (with `error` set) when it
// cannot be had. Loaded once per process.
const CurlApi* Curl(std::string* error) {
  static std::string load_error;
  static const CurlApi* api = []() -> const CurlApi* {
    void* lib = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      load_error = why ? why : "libcurl.so.4 cannot be loaded";
      return nullptr;
    }
    static CurlApi c;
    if (!Resolve(lib, "curl_global_init", &c.global_init) ||
        !Resolve(lib, "curl_easy_init", &c.easy_init) ||
        !Resolve(lib, "curl_easy_setopt", &c.easy_setopt) ||
        !Resolve(lib, "curl_easy_perform", &c.easy_perform) ||
        !Resolve(lib, "curl_easy_getinfo", &c.easy_getinfo) ||
        !Resolve(lib, "curl_easy_strerror", &c.easy_strerror) ||
        !Resolve(lib, "curl_easy_reset", &c.easy_reset) ||
        !Resolve(lib, "curl_slist_append", &c.slist_append) ||
        !Resolve(lib, "curl_slist_free_all", &c.slist_free_all)) {
      load_error = "libcurl.so.4 lacks a function";
      return nullptr;
    }
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      load_error = "curl_global_init failed";
      return nullptr;
    }
    return &c;
  }();
  if (!api) *error = load_error;
  return api;
}

// Where the body of an answer goes while it arrives.
struct BodySink {
  const CurlApi* api;
  CURL* curl;
  std::string* body;
  size_t max_bytes;  // 0: no limit
  bool too_large = false;
};

// Appends a piece of the body; refuses (ending the transfer) a piece that
// would take it past the limit. The first piece reserves the announced
// Content-Length, so a large body is not copied while it grows.
size_t CurlCollect(char* data, size_t size, size_t count, void* user) {
  BodySink& sink = *static_cast<BodySink*>(user);
  const size_t bytes = size * count;
  if (sink.max_bytes != 0 && sink.body->size() + bytes > sink.max_bytes) {
    sink.too_large = true;
    return 0;
  }
  if (sink.body->empty()) {
    curl_off_t announced = -1;
    sink.api->easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0 && (sink.max_bytes == 0 || static_cast<size_t>(announced) <= sink.max_bytes))
      sink.body->reserve(static_cast<size_t>(announced));
  }
  sink.body->append(data, bytes);
  return bytes;
}

// The kind of TLS failure behind a libcurl result, with the X.509
// verification result OpenSSL gave (0 when the chain verified: a
// verification failure is then libcurl's own host-name check).
TlsFailure TlsFailureOf(CURLcode rc, long verify_result) {
  switch (rc) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
      return TlsFailure::kNegotiation;
    case CURLE_PEER_FAILED_VERIFICATION:
      if (verify_result == X509_V_ERR_CERT_HAS_EXPIRED ||
          verify_result == X509_V_ERR_CERT_NOT_YET_VALID) {
        return TlsFailure::kDates;
      }
      if (verify_result == X509_V_OK || verify_result == X509_V_ERR_HOSTNAME_MISMATCH) {
        return TlsFailure::kWrongName;
      }
      return TlsFailure::kUntrusted;
    default:
      return TlsFailure::kNone;
  }
}

}  // namespace

HttpResponse CurlClient::Post(const HttpRequest& request) {
  HttpResponse response;
  const CurlApi* api = Curl(&response.error);
  if (api && !curl_) curl_ = api->easy_init();
  CURL* curl = static_cast<CURL*>(curl_);
  if (!curl) {
    response.no_client = true;
    if (api) response.error = "curl_easy_init failed";
    return response;
  }
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    headers = api->slist_append(headers, (name + ": " + value).c_str());
  }
  // No "Expect: 100-continue" round trip.
  headers = api->slist_append(headers, "Expect:");
  char error[CURL_ERROR_SIZE] = {};
  api->easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  api->easy_setopt(curl, CURLOPT_POST, 1L);
  api->easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  api->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  api->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlCollect);
  BodySink sink{api, curl, &response.body, request.max_body_bytes};
  api->easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  if (request.max_body_bytes != 0) {
    // A Content-Length over the limit ends the exchange before the body.
    api->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(request.max_body_bytes));
  }
  api->easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_seconds);
  api->easy_setopt(curl, CURLOPT_TIMEOUT, request.timeout_seconds);
  api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  api->easy_setopt(curl, CURLOPT_SSL_CIPHER_LIST, kClientTls12Suites);
  // libcurl resends a request whose reused connection closes before the
  // first byte of the answer, even a POST; a request that must not reach
  // the server twice therefore never goes on a reused connection. The TLS
  // session cache still spares the new connection the full handshake.
  api->easy_setopt(curl, CURLOPT_FRESH_CONNECT, request.repeatable ? 0L : 1L);
  if (!request.ca_file.empty()) {
    api->easy_setopt(curl, CURLOPT_CAINFO, request.ca_file.c_str());
    api->easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  CURLcode rc = api->easy_perform(curl);
  if (rc == CURLE_OK) {
    response.answered = true;
    api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    const char* content_type = nullptr;
    api->easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);
    if (content_type) response.content_type = content_type;
  } else {
    response.unreachable = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT ||
                           rc == CURLE_COULDNT_RESOLVE_PROXY;
    response.error = error[0] ? error : api->easy_strerror(rc);
    long verify_result = 0;
    api->easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify_result);
    response.tls_failure = TlsFailureOf(rc, verify_result);
    response.too_large = sink.too_large || rc == CURLE_FILESIZE_EXCEEDED;
    response.body.clear();
    response.body.shrink_to_fit();
  }
  // Forgets this exchange's options (they point into this frame); the
  // session and connection caches stay.
  api->easy_reset(curl);
  api->slist_free_all(headers);
  return response;
}

}  // namespace vexorec
