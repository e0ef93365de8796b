// SPDX-License-Identifier: Apache-2.0
#include "soap/soap_http.h"

#include "base/codepage.h"
#include "base/text.h"
#include "core/output_files.h"
#include "soap/soap_text.h"

namespace vexorec {

namespace {

// Sends one SOAP request over HTTPS, brings the answer into the run's code page and words the
// failures for the user. PostSoap takes its limits from constants and the environment, and
// converts the body only when the response is marked answered. An unanswered response goes to
// ReportUnanswered for the box and to UnansweredLine for the error line. The two divide the work:
// a TLS failure gets its error line from the first, so the second returns an empty string for it.
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kDefaultTimeoutSeconds = 120;
constexpr char kTooLargeText[] = "RESPUESTA DE MAS DE 64 MB... NO SE LEE";

// What a failed TLS handshake most likely means, for the box (a sentence)
// and for the error line (a headline).
struct TlsCause {
  const char* headline;
  const char* sentence;
};

// kNegotiation leaves the switch and takes the final return. kNone would too, but ReportUnanswered
// filters it out before this is reached.
TlsCause CauseOf(TlsFailure failure) {
  switch (failure) {
    case TlsFailure::kUntrusted:
      return {"CERTIFICADO DEL SERVIDOR NO CONFIABLE",
              "el certificado que presento el servidor no es de una autoridad de confianza: "
              "un proxy o antivirus que intercepta las conexiones seguras, o falta la "
              "autoridad del servidor en el almacen de certificados del equipo (o en "
              "VEXOREC_CA_FILE)."};
    case TlsFailure::kWrongName:
      return {"CERTIFICADO DEL SERVIDOR EMITIDO PARA OTRO NOMBRE",
              "el servidor presento un certificado emitido para otro nombre: la direccion "
              "configurada no es la del servidor de AFIP, o un proxy intercepta la conexion."};
    case TlsFailure::kDates:
      return {"CERTIFICADO DEL SERVIDOR FUERA DE FECHA",
              "el certificado del servidor esta vencido o todavia no es valido segun el reloj "
              "de este equipo: revise la fecha, la hora y la zona horaria del equipo."};
    case TlsFailure::kNegotiation:
    case TlsFailure::kNone:
      break;
  }
  return {"CONFIGURACION DE SEGURIDAD DEL SERVIDOR ANTIGUA O DEBIL",
          "el servidor solo ofrece una configuracion de seguridad antigua o debil que este "
          "programa no acepta (por ejemplo una clave Diffie-Hellman de 1024 bits o menos, o "
          "una version de TLS anterior a 1.2), o un equipo intermedio (proxy, antivirus) "
          "altera la conexion."};
}

// "WSAA" or "REC" for the server named in the messages.
const char* ServiceOf(const std::string& server) {
  // Any name other than AUTENTICACION, NEGOCIOS included, gives REC.
  return server == "AUTENTICACION" ? "WSAA" : "REC";
}

// The explanation of a failed TLS handshake: the generic text's first
// line, that no secure connection could be agreed, the transport's words
// and the likely cause.
void ReportTlsFailure(RunContext& run, const HttpResponse& response, const std::string& server) {
  const std::string first_line =
      "ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE " + server + " DE LA AFIP";
  const std::string agreed =
      std::string("NO SE PUDO ACORDAR UNA CONEXION SEGURA (TLS) CON ") + ServiceOf(server);
  const TlsCause cause = CauseOf(response.tls_failure);
  run.report.Warn(first_line + "\r\n" + agreed + "\r\n" + response.error +
                      "\r\n\r\nCausa probable: " + cause.sentence +
                      "\r\n\r\nCONSULTE CON SU PROFESIONAL DE SISTEMAS",
                  run.s.version);
  run.report.ErrorLine(first_line + ": " + agreed + ": " + cause.headline + ": " + response.error);
}

}  // namespace

const char* RunCharset(const Settings& s) {
  return s.codepage == CodePage::k850 ? "CP850" : "CP437";
}

long ExchangeTimeoutSeconds(Env* env) {
  std::string text = env->GetEnv("VEXOREC_TIMEOUT");
  // At most nine digits keep the sum at or below 999999999, which fits even a 32-bit long; a
  // longer text such as "1000000000" gives 120.
  if (text.empty() || text.size() > 9) return kDefaultTimeoutSeconds;
  long seconds = 0;
  for (char c : text) {
    // One character that is not a digit, be it a sign, a blank or a point, discards the whole
    // value: "60s" gives 120, not 60.
    if (c < '0' || c > '9') return kDefaultTimeoutSeconds;
    seconds = seconds * 10 + (c - '0');
  }
  // "0" and "000" pass the digit check, so zero becomes the default here.
  return seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}

std::string DeclaredCharset(const std::string& content_type) {
  // The search runs on a lower-cased copy, while the value is cut from the original and keeps its
  // case. In "text/xml; charset=ISO-8859-1" the match is at 10 and the value starts at 18.
  size_t pos = Lower(content_type).find("charset=");
  if (pos == std::string::npos) return "UTF-8";
  std::string value = content_type.substr(pos + 8);
  size_t end = value.find_first_of("; \t");
  if (end != std::string::npos) value.resize(end);
  // The size test keeps a lone quote from being taken as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  // The value is empty after a bare "charset=", a pair of quotes with nothing inside, or a blank
  // right after the equals sign.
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
    // The order matters: references expand to UTF-8 bytes, so the body must already be UTF-8 and
    // not yet in the code page. "&#241;" becomes the bytes C3 B1, which FromUtf8 then turns into
    // the single byte A4.
    DecodeCharacterReferences(&response.body);
    response.body = FromUtf8(response.body, charset);
  }
  return response;
}

void ReportUnanswered(RunContext& run, const HttpResponse& response, const std::string& server) {
  // Only the TLS branch also writes an error line; after the other two the caller writes one from
  // UnansweredLine.
  if (response.unreachable) {
    run.report.Warn("NO HAY CONEXION CON EL SERVIDOR DE " + server +
                        " DE LA AFIP\r\nCausas posibles:\r\n"
                        "1. AFIP fuera de servicio\r\n2. Sin servicio de internet\r\n"
                        "3. Problemas de red o conexionado\r\n4. Otras causas no "
                        "determinadas\r\n\r\nCONSULTE CON SU PROFESIONAL DE SISTEMAS",
                    run.s.version);
  } else if (response.tls_failure != TlsFailure::kNone) {
    ReportTlsFailure(run, response, server);
  } else {
    run.report.Warn("ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE " + server +
                        " DE LA AFIP\r\n" + response.error,
                    run.s.version);
  }
}

std::string UnansweredLine(const HttpResponse& response, const std::string& server,
                           const std::string& url) {
  if (response.tls_failure != TlsFailure::kNone) return "";
  if (response.unreachable)
    return "NO HAY CONEXION CON EL SERVIDOR DE " + server + " DE LA AFIP: " + url;
  return "ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE " + server + " DE LA AFIP: " + url +
         ": " + response.error;
}

}  // namespace vexorec
