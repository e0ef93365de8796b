#include "soap/soap_http.h"

#include <cctype>

#include "base/codepage.h"
#include "soap/soap_text.h"

namespace vexorec {

namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kDefaultTimeoutSeconds = 120;
constexpr char kTooLargeText[] = "RESPUESTA DE MAS DE 64 MB... NO SE LEE";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const char* RunCharset(const Settings& s) {
  return s.codepage == CodePage::k850 ? "CP850" : "CP437";
}

long ExchangeTimeoutSeconds(Env* env) {
  std::string text = env->GetEnv("VEXOREC_TIMEOUT");
  if (text.empty() || text.size() > 9) return kDefaultTimeoutSeconds;
  long seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kDefaultTimeoutSeconds;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}

std::string DeclaredCharset(const std::string& content_type) {
  size_t pos = Lower(content_type).find("charset=");
  if (pos == std::string::npos) return "UTF-8";
  std::string value = content_type.substr(pos + 8);
  size_t end = value.find_first_of("; \t");
  if (end != std::string::npos) value.resize(end);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return value.empty() ? "UTF-8" : value;
}

HttpResponse PostSoap(RunContext& run, const std::string& url, const HttpHeaders& headers,
                      const std::string& body, bool repeatable) {
  const char* charset = RunCharset(run.s);
  HttpRequest request;
  request.url = url;
  request.headers = headers;
  request.body = ToUtf8(body, charset);
  request.connect_timeout_seconds = kConnectTimeoutSeconds;
  request.timeout_seconds = ExchangeTimeoutSeconds(run.env);
  request.ca_file = run.env->GetEnv("VEXOREC_CA_FILE");
  request.max_body_bytes = kMaxAnswerBytes;
  request.repeatable = repeatable;
  HttpResponse response = run.env->HttpPost(request);
  if (response.too_large) response.error = kTooLargeText;
  if (response.answered) {
    // One conversion at a time, each source released before the next one:
    // a large answer is held at most twice here.
    std::string from = DeclaredCharset(response.content_type);
    if (Lower(from) != "utf-8") response.body = ToUtf8(response.body, from.c_str());
    DecodeCharacterReferences(&response.body);
    response.body = FromUtf8(response.body, charset);
  }
  return response;
}

void ReportUnanswered(RunContext& run, const HttpResponse& response, const std::string& server) {
  if (response.unreachable) {
    run.ui.Warn("NO HAY CONEXION CON EL SERVIDOR DE " + server +
                    " DE LA AFIP\r\nCausas posibles:\r\n"
                    "1. AFIP fuera de servicio\r\n2. Sin servicio de internet\r\n"
                    "3. Problemas de red o conexionado\r\n4. Otras causas no "
                    "determinadas\r\n\r\nCONSULTE CON SU PROFESIONAL DE SISTEMAS",
                run.s.version);
  } else {
    run.ui.Warn("ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE " + server +
                    " DE LA AFIP\r\n" + response.error,
                run.s.version);
  }
}

}  // namespace vexorec
