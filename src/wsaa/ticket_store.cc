#include "wsaa/ticket_store.h"

#include <limits>

#include "core/output_files.h"
#include "core/own_files.h"
#include "core/params.h"
#include "wsaa/login_request.h"
#include "wsaa/ticket_xml.h"

namespace vexorec {

namespace {

constexpr const char* kAfipTimeServer = "time.afip.gov.ar";
constexpr const char* kRetryQuestion =
    "\xBF"
    "Desea Reintentar?";
constexpr const char* kProblem = "PROBLEMAS AL OBTENER TICKET DE ACCESO";
// WSAA refuses a new ticket while one is valid, so renewals of expired
// tickets end by themselves against AFIP; a server that keeps issuing
// expired tickets must not keep the run asking forever.
constexpr int kMaxExpiredRenewals = 3;

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Explanation of a rejected request from its upper-cased fault text.
std::string ShortFileExplanation(const std::string& fault) {
  if (Contains(fault, "GENERATION TIME POSEE FORMATO O DATO")) {
    return std::string(
               "LA HORA Y/O FECHA Y/O ZONA HORARIA DEL EQUIPO ESTA(N) DESAJUSTADOS RESPECTO DE LA "
               "FECHA/HORA/ZONA HORARIA REAL\r\nSE SUGIERE SINCRONIZAR EL RELOJ DE WINDOWS CON EL "
               "SERVIDOR DE HORA DE LA AFIP: ") +
           kAfipTimeServer;
  }
  if (Contains(fault, "EL CEE YA POSEE UN TA")) {
    return "ALG\xDAN OTRO USUARIO OBTUVO HACE MINUTOS UN TICKET DE ACCESO DE LA AFIP\r\n"
           "SOLO DEJE TRASCURRIR ALREDEDOR DE 15 MINUTOS E INTENTE NUEVAMENTE";
  }
  return "";
}

// Explanation of a fault found in a long ticket file.
std::string FaultExplanation(const std::string& fault) {
  const std::string upper = Upper(fault);
  static const char* const kCommunication =
      "PROBLEMAS DE COMUNICACION CON LA AFIP\r\nREINTENTE MAS TARDE O CONTACTE A SU SOPORTE "
      "TECNICO";
  if (Contains(upper, "CERTIFICADO EXPIRADO")) {
    return "EL CERTIFICADO DIGITAL (PFX) DE LA AFIP HA EXPIRADO\r\nPARA PODER CONTINUAR OPERANDO "
           "SE DEBE RENOVAR EL CERTIFICADO";
  }
  if (Contains(upper, "COMPUTADOR NO AUTORIZADO A ACCEDER")) {
    return "FALTA RELACIONAR EL ALIAS DEL CERTIFICADO DIGITAL CON EL SERVICIO WEB A CONSUMIR\r\n"
           "CONTACTE A SU SOPORTE TECNICO";
  }
  if (Contains(upper, "NO SE PUEDE CREAR UN CANAL SEGURO")) {
    return "EL SISTEMA OPERATIVO WINDOWS INSTALADO EN EL EQUIPO NO ES ADECUADO PARA LAS "
           "COMUNICACIONES SEGURAS CON LA AFIP\r\nCONTACTE A SU SOPORTE TECNICO";
  }
  if (Contains(upper, "NO SE PUEDE RESOLVER EL NOMBRE REMOTO") ||
      Contains(upper, "SE HA TERMINADO LA CONEXION")) {
    return kCommunication;
  }
  return "";
}

}  // namespace

std::string TicketFileName(const std::string& path_out, const std::string& cuit,
                           const std::string& server_type) {
  return path_out + "vexorec_" + cuit + (server_type == "P" ? "_prod.tkt" : "_test.tkt");
}

std::string TlsSessionFileName(const std::string& path_out, const std::string& cuit,
                               const std::string& server_type) {
  std::string name = TicketFileName(path_out, cuit, server_type);
  return name.replace(name.size() - 3, 3, "tls");
}

int64_t ExpiryDifference(const std::string& expiration, const DateTime& now) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 10 - 9;
  int64_t until = 0;
  for (char c : expiration) {
    if (c == '-' || c == ' ' || c == '/' || c == ':' || c == '.') continue;
    if (c < '0' || c > '9') break;
    until = until > kMax ? kMax : until * 10 + (c - '0');
  }
  return until - Digits17(now);
}

bool GetAccessTicket(RunContext& run, OperationState& op, const std::string& ticket_file,
                     const std::string& cuit) {
  auto renew = [&] { return RequestTicket(run, ticket_file, cuit) == 0; };
  // Asks the question; on Yes the stored answer goes and a new one comes.
  auto retry = [&](const std::string& text) {
    if (!run.ui.Ask(text, run.s.version)) return false;
    run.env->DeleteFile(ticket_file);
    return renew();
  };

  // A ticket file another user could have written is not read: a new
  // ticket replaces it.
  if ((!run.env->FileExists(ticket_file) || ReportForeignFile(run, ticket_file)) && !renew()) {
    return false;
  }
  int expired_renewals = 0;
  for (;;) {
    std::string text;
    ReadOwnWhole(run.env, ticket_file, &text);
    const ResponsePairs pairs = ReadTicketXml(run, text, "TA");
    bool has_fault = false;
    const std::string fault = LookupExact(pairs, "FAULTSTRING", &has_fault);

    if (text.size() < kShortTicketFile) {
      op.ticket_error_text = Upper(fault);
      if (!retry("TICKET DE ACCESO INCORRECTO\r\n" + ShortFileExplanation(op.ticket_error_text) +
                 "\r\n" + op.ticket_error_text + "\r\n\r\n" + text + "\r\n\r\n" + kRetryQuestion)) {
        return false;
      }
      continue;
    }
    if (has_fault) {
      if (!retry(std::string(kProblem) + "\r\n" + FaultExplanation(fault) + "\r\n" + fault +
                 "\r\n\r\n" + kRetryQuestion)) {
        return false;
      }
      continue;
    }

    bool has_token = false, has_sign = false, has_expiration = false;
    std::string token = LookupExact(pairs, "TOKEN", &has_token);
    std::string sign = LookupExact(pairs, "SIGN", &has_sign);
    if (has_token) op.token = token;
    if (has_sign) op.sign = sign;
    if (!has_token || !has_sign) {
      if (!retry(std::string(kProblem) + "\r\n" +
                 (has_sign ? "NO HAY TOKEN..." : "NO HAY SIGN...") + "\r\n\r\n" + kRetryQuestion)) {
        return false;
      }
      continue;
    }
    const std::string expiration = LookupExact(pairs, "EXPIRATIONTIME", &has_expiration);
    if (!has_expiration) {
      run.ui.Inform(std::string(kProblem) + "...", run.s.version);
      return false;
    }
    if (ExpiryDifference(expiration, run.env->Now()) > kExpiryMargin) return true;
    op.token.clear();
    op.sign.clear();
    if (expired_renewals++ == kMaxExpiredRenewals) {
      run.ui.Inform(std::string(kProblem) + "...", run.s.version);
      return false;
    }
    if (run.s.debug) run.ui.Inform("TICKET DE ACCESO VENCIDO...\r\nSE PIDE UN NUEVO TICKET");
    if (!renew()) return false;
  }
}

}  // namespace vexorec
