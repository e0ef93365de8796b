// SPDX-License-Identifier: Apache-2.0
#include "base/winhttp_client.h"

#include <windows.h>
#undef DeleteFile  // Env::DeleteFile, not the Windows macro.
#include <wincrypt.h>
#include <winhttp.h>

#include <chrono>
#include <memory>
#include <vector>

#include "base/wide_text.h"

namespace vexorec {

namespace {

// The text of a WinHTTP error number, with the number: the common
// failures in the words the Linux build's transport uses, so that a box
// reads alike on both; any other in WinHTTP's own words.
std::string ErrorText(DWORD error) {
  const char* known = nullptr;
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
      known = "Operation timed out";
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      known = "Could not connect to server";
      break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      known = "Could not resolve host";
      break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      known = "Connection reset or closed";
      break;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      known = "SSL peer certificate or SSH remote key was not OK";
      break;
  }
  if (known) return std::string(known) + " (WinHTTP error " + std::to_string(error) + ")";
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleA("winhttp.dll"), error, 0,
                           reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n && text ? std::string(text, n) : std::string();
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
    out.pop_back();
  }
  if (out.empty()) out = "WinHTTP error";
  return out + " (WinHTTP error " + std::to_string(error) + ")";
}

struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct StoreCloser {
  void operator()(void* store) const { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

// The certificates of a PEM file in a memory store; nullptr when the file
// cannot be read or holds none.
Store LoadPemStore(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  std::string pem;
  char buf[8192];
  DWORD got = 0;
  while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0) pem.append(buf, got);
  CloseHandle(file);
  Store store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!store) return nullptr;
  const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
  int count = 0;
  for (size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at)) {
    size_t stop = pem.find(end, at);
    if (stop == std::string::npos) break;
    stop += end.size();
    const std::string block = pem.substr(at, stop - at);
    at = stop;
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::vector<BYTE> der(size);
    if (CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                             CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr) &&
        CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), size,
                                         CERT_STORE_ADD_ALWAYS, nullptr)) {
      ++count;
    }
  }
  return count > 0 ? std::move(store) : nullptr;
}

// Whether `chain` passes the TLS server policy for `host` (name, dates,
// usage), with the checks in `ignore` (SECURITY_FLAG_IGNORE_...) left out.
bool PassesServerPolicy(PCCERT_CHAIN_CONTEXT chain, const std::wstring& host, DWORD ignore) {
  std::wstring name = host;
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = ignore;
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy_para{};
  policy_para.cbSize = sizeof policy_para;
  policy_para.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy_para, &status) &&
         status.dwError == 0;
}

struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

// The chain the system builds for `server`, taking the certificates it
// lacks from `extra` too when given; null when none can be built.
Chain BuildChain(PCCERT_CONTEXT server, HCERTSTORE extra) {
  CERT_CHAIN_PARA chain_para{};
  chain_para.cbSize = sizeof chain_para;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, server, nullptr, extra, &chain_para, 0, nullptr, &chain)) {
    return nullptr;
  }
  return Chain(chain);
}

// Whether `server`, presented for `host`, chains up to a certificate of
// `trusted` and passes the TLS server policy (name, dates, usage) with that
// certificate as its root. Only the chain's root may be unknown to the
// system: every other fault fails.
bool TrustedThroughCaFile(PCCERT_CONTEXT server, HCERTSTORE trusted, const std::wstring& host) {
  Chain chain = BuildChain(server, trusted);
  if (!chain) return false;
  bool ok = chain->cChain > 0 && chain->rgpChain[0]->cElement > 0;
  if (ok) {
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    PCCERT_CONTEXT match = CertFindCertificateInStore(trusted, X509_ASN_ENCODING, 0,
                                                      CERT_FIND_EXISTING, root, nullptr);
    ok = match != nullptr;
    if (match) CertFreeCertificateContext(match);
    const DWORD allowed = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                          CERT_TRUST_IS_OFFLINE_REVOCATION;
    ok = ok && (chain->TrustStatus.dwErrorStatus & ~allowed) == 0;
  }
  // The root is the CA file's, which the system does not know.
  return ok && PassesServerPolicy(chain.get(), host, SECURITY_FLAG_IGNORE_UNKNOWN_CA);
}

// Whether the server at the other end of `request`'s connection is
// trusted for `host` through the CAs of `ca_store`: the CA file replaces
// the system's authorities, so a server only the system vouches for is
// not trusted.
bool ServerTrusted(HINTERNET request, HCERTSTORE ca_store, const std::wstring& host) {
  PCCERT_CONTEXT server = nullptr;
  DWORD size = sizeof server;
  bool trusted = WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) &&
                 server && TrustedThroughCaFile(server, ca_store, host);
  if (server) CertFreeCertificateContext(server);
  return trusted;
}

// The verdict on the server of an exchange with a CA file, reached in the
// status callback below.
struct ServerCheck {
  HCERTSTORE ca_store = nullptr;
  std::wstring host;
  bool done = false;
  bool trusted = false;
};

// WinHTTP's status callback for a request with a CA file (the
// ServerCheck is the send's context value). SENDING_REQUEST comes when the
// connection and its TLS handshake are up and no byte of the request is
// written yet: an untrusted server's request is closed there, which
// cancels it before it is sent. (Wine 8 delivers the callback with the
// server's certificate but ignores the close and writes the request head
// anyway: there it is the body, sent only after a trusted verdict, that
// keeps the credentials from the server.)
void CALLBACK CheckServerBeforeSending(HINTERNET request, DWORD_PTR context, DWORD status,
                                       void* /*info*/, DWORD /*info_size*/) {
  auto* check = reinterpret_cast<ServerCheck*>(context);
  if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || !check) return;
  check->done = true;
  check->trusted = ServerTrusted(request, check->ca_store, check->host);
  if (!check->trusted) WinHttpCloseHandle(request);
}

std::wstring QueryHeader(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::wstring();
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::wstring();
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

// The kind of TLS failure behind a WinHTTP error number. WinHTTP reports
// most certificate problems as the general secure failure.
TlsFailure TlsFailureOf(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return TlsFailure::kNegotiation;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return TlsFailure::kWrongName;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return TlsFailure::kDates;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return TlsFailure::kUntrusted;
    default:
      return TlsFailure::kNone;
  }
}

// Fills the failure fields of `response` from WinHTTP's last error.
void Fail(HttpResponse* response, DWORD error) {
  response->answered = false;
  response->unreachable =
      error == ERROR_WINHTTP_NAME_NOT_RESOLVED || error == ERROR_WINHTTP_CANNOT_CONNECT;
  response->error = ErrorText(error);
  response->tls_failure = TlsFailureOf(error);
  response->body.clear();
  response->body.shrink_to_fit();
}

}  // namespace

WinHttpClient::~WinHttpClient() {
  for (auto& [key, connection] : connections_) WinHttpCloseHandle(connection);
  if (session_) WinHttpCloseHandle(session_);
}

void* WinHttpClient::OpenSession() {
  // WinHTTP loads CRYPT32 by name when it first handles a certificate.
  // Loaded from System32 first and kept, this module is what that name
  // finds, whatever folders the loader would search for a system DLL's own
  // imports (Wine's searches the program's folder).
  [[maybe_unused]] static const HMODULE crypt32 =
      LoadLibraryExW(L"crypt32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The system's proxy (automatic detection and configuration included)
  // where this Windows offers it, else the proxy of the user's settings.
  void* session = WinHttpOpen(L"vexorec", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
    if (WinHttpGetIEProxyConfigForCurrentUser(&ie) && ie.lpszProxy) {
      session = WinHttpOpen(L"vexorec", WINHTTP_ACCESS_TYPE_NAMED_PROXY, ie.lpszProxy,
                            ie.lpszProxyBypass ? ie.lpszProxyBypass : WINHTTP_NO_PROXY_BYPASS, 0);
    }
    for (LPWSTR text : {ie.lpszAutoConfigUrl, ie.lpszProxy, ie.lpszProxyBypass}) {
      if (text) GlobalFree(text);
    }
  }
  if (!session) {
    session = WinHttpOpen(L"vexorec", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  }
  return session;
}

void* WinHttpClient::Session() {
  if (!session_) session_ = OpenSession();
  return session_;
}

void* WinHttpClient::Connection(const std::wstring& host, int port) {
  const std::wstring key = host + L":" + std::to_wstring(port);
  auto found = connections_.find(key);
  if (found != connections_.end()) return found->second;
  void* connection = WinHttpConnect(Session(), host.c_str(), static_cast<INTERNET_PORT>(port), 0);
  if (connection) connections_[key] = connection;
  return connection;
}

HttpResponse WinHttpClient::Post(const HttpRequest& request) {
  HttpResponse response;
  if (!Session()) {
    response.no_client = true;
    response.error = ErrorText(GetLastError());
    return response;
  }
  const std::wstring url = WideFrom(CP_UTF8, request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
    Fail(&response, GetLastError());
    return response;
  }
  const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(request.timeout_seconds);
  auto left_ms = [&]() -> int {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 1 : static_cast<int>(left.count());
  };

  // Only a request that may reach the server twice goes on the run's kept
  // connections. Any other gets a session of its own, whose pool holds no
  // connection from an earlier exchange: it is written once, on a
  // connection made for it, and a failure is reported, never resent.
  Handle own_session;
  Handle own_connection;
  void* connection = nullptr;
  if (request.repeatable) {
    connection = Connection(host, parts.nPort);
  } else {
    own_session.reset(OpenSession());
    if (own_session) {
      own_connection.reset(WinHttpConnect(own_session.get(), host.c_str(),
                                          static_cast<INTERNET_PORT>(parts.nPort), 0));
    }
    connection = own_connection.get();
  }
  if (!connection) {
    Fail(&response, GetLastError());
    return response;
  }
  Handle req(WinHttpOpenRequest(connection, L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES, https ? WINHTTP_FLAG_SECURE : 0));
  if (!req) {
    Fail(&response, GetLastError());
    return response;
  }
  // Time-outs as on Linux: the connection within its own limit, the whole
  // exchange within the request's (each wait gets what is left of it).
  const int connect_ms = static_cast<int>(request.connect_timeout_seconds * 1000);
  WinHttpSetTimeouts(req.get(), connect_ms, connect_ms, left_ms(), left_ms());
  if (!request.repeatable) {
    // Its connection is closed after the answer instead of going back to
    // the pool (Wine's pool is shared by every session of the process), so
    // no later request that must go once can be handed a used connection.
    DWORD no_keep_alive = WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(req.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_keep_alive,
                     sizeof no_keep_alive);
  }
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(req.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);

  Store ca_store;
  ServerCheck check;
  if (https && !request.ca_file.empty()) {
    ca_store = LoadPemStore(request.ca_file);
    if (!ca_store) {
      response.error = "cannot read the CA file " + request.ca_file;
      return response;
    }
    // WinHTTP would refuse the CA file's root, which the system does not
    // know; the status callback judges the server instead, before the
    // request is written.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    WinHttpSetOption(req.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    check.ca_store = ca_store.get();
    check.host = host;
    if (WinHttpSetStatusCallback(req.get(), CheckServerBeforeSending,
                                 WINHTTP_CALLBACK_FLAG_SEND_REQUEST,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      Fail(&response, GetLastError());
      return response;
    }
  }

  std::wstring headers;
  for (const auto& [name, value] : request.headers)
    headers += WideFrom(CP_UTF8, name + ": " + value) + L"\r\n";
  const DWORD body_size = static_cast<DWORD>(request.body.size());
  // With a CA file the body, which carries the credentials, is written
  // only once the callback has found the server trusted. Without one,
  // WinHTTP refuses an untrusted server during the handshake, before
  // anything is sent.
  const bool verify = ca_store != nullptr;
  BOOL sent = WinHttpSendRequest(
      req.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
      static_cast<DWORD>(headers.size()),
      verify || body_size == 0 ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data()),
      verify ? 0 : body_size, body_size, reinterpret_cast<DWORD_PTR>(&check));
  if (check.done && !check.trusted) {
    req.release();  // the callback closed it
    Fail(&response, ERROR_WINHTTP_SECURE_INVALID_CA);
    return response;
  }
  if (!sent) {
    Fail(&response, GetLastError());
    return response;
  }
  if (verify) {
    if (!check.done) {  // sent with no verdict: the body stays here
      Fail(&response, ERROR_WINHTTP_SECURE_INVALID_CA);
      return response;
    }
    for (DWORD done = 0; done < body_size;) {
      DWORD wrote = 0;
      if (!WinHttpWriteData(req.get(), request.body.data() + done, body_size - done, &wrote)) {
        Fail(&response, GetLastError());
        return response;
      }
      done += wrote;
    }
  }
  WinHttpSetTimeouts(req.get(), connect_ms, connect_ms, left_ms(), left_ms());
  if (!WinHttpReceiveResponse(req.get(), nullptr)) {
    Fail(&response, GetLastError());
    return response;
  }
  DWORD status = 0, status_size = sizeof status;
  WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX);
  const std::string announced = Utf8From(QueryHeader(req.get(), WINHTTP_QUERY_CONTENT_LENGTH));
  if (!announced.empty()) {
    unsigned long long length = std::strtoull(announced.c_str(), nullptr, 10);
    if (request.max_body_bytes != 0 && length > request.max_body_bytes) {
      response.too_large = true;
      response.error = "Maximum file size exceeded";
      return response;
    }
    response.body.reserve(static_cast<size_t>(length));
  }
  for (;;) {
    int ms = left_ms();
    WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
    if (Clock::now() >= deadline) {
      Fail(&response, ERROR_WINHTTP_TIMEOUT);
      return response;
    }
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(req.get(), &available)) {
      Fail(&response, GetLastError());
      return response;
    }
    if (available == 0) break;
    if (request.max_body_bytes != 0 && response.body.size() + available > request.max_body_bytes) {
      response.too_large = true;
      response.error = "Maximum file size exceeded";
      response.body.clear();
      response.body.shrink_to_fit();
      return response;
    }
    const size_t old_size = response.body.size();
    response.body.resize(old_size + available);
    DWORD got = 0;
    if (!WinHttpReadData(req.get(), response.body.data() + old_size, available, &got)) {
      Fail(&response, GetLastError());
      return response;
    }
    response.body.resize(old_size + got);
  }
  response.answered = true;
  response.status = static_cast<long>(status);
  response.content_type = Utf8From(QueryHeader(req.get(), WINHTTP_QUERY_CONTENT_TYPE));
  return response;
}

}  // namespace vexorec
