// SPDX-License-Identifier: Apache-2.0
#include "base/curl_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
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

// Where the body of an answer goes while it arrives.
struct BodySink {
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
    curl_easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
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

// Makes the CA file the handshake's only trust anchors (libcurl's SSL_CTX
// callback). libcurl consults its built-in CA folder (/etc/ssl/certs)
// besides CURLOPT_CAINFO, and setting CURLOPT_CAPATH to NULL brings that
// default back, so the store it filled is replaced by one with the file's
// certificates alone, under libcurl's own chain flags. They are taken from
// libcurl's store, which has just read the file (the folder is only looked
// into while a chain is verified), instead of decoding the file again.
CURLcode TrustCaFileOnly(CURL*, void* ssl_ctx, void*) {
  SSL_CTX* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  X509_STORE* store = X509_STORE_new();
  int anchors = 0;
  if (store) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(ctx));
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
      const X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
      if (X509* certificate = X509_OBJECT_get0_X509(object)) {
        if (X509_STORE_add_cert(store, certificate) != 1) anchors = -1;
        if (anchors >= 0) ++anchors;
      } else if (X509_CRL* crl = X509_OBJECT_get0_X509_CRL(object)) {
        if (X509_STORE_add_crl(store, crl) != 1) anchors = -1;
      }
    }
  }
  if (anchors <= 0) {
    X509_STORE_free(store);
    return CURLE_SSL_CACERT_BADFILE;
  }
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  SSL_CTX_set_cert_store(ctx, store);
  return CURLE_OK;
}

// Collects the exported sessions (libcurl's export callback).
CURLcode CollectSession(CURL*, void* user, const char* /*peer key: never given out*/,
                        const unsigned char* peer_hash, size_t peer_hash_size,
                        const unsigned char* data, size_t data_size, curl_off_t valid_until,
                        int /*TLS version*/, const char* /*ALPN*/, size_t /*early data*/) {
  auto* sessions = static_cast<std::vector<TlsSession>*>(user);
  sessions->push_back({std::string(reinterpret_cast<const char*>(peer_hash), peer_hash_size),
                       std::string(reinterpret_cast<const char*>(data), data_size),
                       static_cast<int64_t>(valid_until)});
  return CURLE_OK;
}

}  // namespace

CurlClient::~CurlClient() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
  if (share_) curl_share_cleanup(static_cast<CURLSH*>(share_));
}

bool CurlClient::Ready(std::string* error) {
  if (curl_) return true;
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) {
    *error = "curl_global_init failed";
    return false;
  }
  // The TLS session cache lives in a share: it exists before the first
  // exchange, so sessions can be imported into it, and it outlives the
  // options reset after each exchange and the handle itself.
  if (!share_) {
    CURLSH* share = curl_share_init();
    if (!share ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
      curl_share_cleanup(share);
      *error = "curl_share_init failed";
      return false;
    }
    share_ = share;
  }
  CURL* curl = curl_easy_init();
  if (!curl || curl_easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH*>(share_)) != CURLE_OK) {
    curl_easy_cleanup(curl);
    *error = "curl_easy_init failed";
    return false;
  }
  curl_ = curl;
  return true;
}

void CurlClient::CloseConnections() {
  // The handle's cleanup closes its connections, sending close_notify.
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
  curl_ = nullptr;
}

void CurlClient::ImportSessions(const std::vector<TlsSession>& sessions) {
  std::string error;
  if (sessions.empty() || !Ready(&error)) return;
  for (const TlsSession& session : sessions) {
    curl_easy_ssls_import(
        static_cast<CURL*>(curl_), nullptr,
        reinterpret_cast<const unsigned char*>(session.peer_hash.data()), session.peer_hash.size(),
        reinterpret_cast<const unsigned char*>(session.data.data()), session.data.size());
  }
}

std::vector<TlsSession> CurlClient::ExportSessions() {
  std::vector<TlsSession> sessions;
  std::string error;
  if (!Ready(&error) ||
      curl_easy_ssls_export(static_cast<CURL*>(curl_), CollectSession, &sessions) != CURLE_OK) {
    sessions.clear();
  }
  return sessions;
}

HttpResponse CurlClient::Post(const HttpRequest& request) {
  HttpResponse response;
  if (!Ready(&response.error)) {
    response.no_client = true;
    return response;
  }
  CURL* curl = static_cast<CURL*>(curl_);
  ++exchanges_;
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  }
  // No "Expect: 100-continue" round trip.
  headers = curl_slist_append(headers, "Expect:");
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlCollect);
  BodySink sink{curl, &response.body, request.max_body_bytes};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  if (request.max_body_bytes != 0) {
    // A Content-Length over the limit ends the exchange before the body.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(request.max_body_bytes));
  }
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_CIPHER_LIST, kClientTls12Suites);
  // libcurl resends a request whose reused connection closes before the
  // first byte of the answer, even a POST; a request that must not reach
  // the server twice therefore never goes on a reused connection. The TLS
  // session cache still spares the new connection the full handshake.
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, request.repeatable ? 0L : 1L);
  if (!request.ca_file.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, TrustCaFileOnly);
  }
  CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) {
    response.answered = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    const char* content_type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);
    if (content_type) response.content_type = content_type;
  } else {
    response.unreachable = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT ||
                           rc == CURLE_COULDNT_RESOLVE_PROXY;
    response.error = error[0] ? error : curl_easy_strerror(rc);
    long verify_result = 0;
    curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify_result);
    response.tls_failure = TlsFailureOf(rc, verify_result);
    response.too_large = sink.too_large || rc == CURLE_FILESIZE_EXCEEDED;
    response.body.clear();
    response.body.shrink_to_fit();
  }
  // Forgets this exchange's options (they point into this frame); the
  // session and connection caches stay.
  curl_easy_reset(curl);
  curl_slist_free_all(headers);
  return response;
}

}  // namespace vexorec
