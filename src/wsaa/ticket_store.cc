// SPDX-License-Identifier: Apache-2.0
#include "wsaa/ticket_store.h"

#include <memory>

#include "base/text.h"
#include "core/certificate_file.h"
#include "core/output_files.h"
#include "core/own_files.h"
#include "core/params.h"
#include "wsaa/certificate_cuit.h"
#include "wsaa/login_request.h"
#include "wsaa/shared_ticket.h"
#include "wsaa/ticket_xml.h"

namespace vexorec {

namespace {

constexpr const char* kAfipTimeServer = "time.afip.gov.ar";
constexpr const char* kRetryQuestion =
    "\xBF"
    "Desea Reintentar?";
constexpr const char* kProblem = "PROBLEMAS AL OBTENER TICKET DE ACCESO";
// The upper-cased fault text of WSAA's refusal because it has just given a
// ticket for the certificate.
constexpr const char* kAlreadyGiven = "EL CEE YA POSEE UN TA";
constexpr int kSecretMode = 0600;
// WSAA refuses a new ticket while one is valid, so renewals of expired
// tickets end by themselves against AFIP; a server that keeps issuing
// expired tickets must not keep the run asking forever.
constexpr int kMaxExpiredRenewals = 3;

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

// The text of the first element `name` exactly as written (zone designator
// included), trimmed; "" when there is none.
std::string RawElementText(const std::string& text, const std::string& name) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  size_t start = text.find(open);
  if (start == std::string::npos) return "";
  start += open.size();
  const size_t end = text.find(close, start);
  if (end == std::string::npos) return "";
  return Trim(text.substr(start, end - start));
}

// True when `text` holds a ticket with more than `margin_ms` left at now_ms.
bool HasTicketBeyond(const std::string& text, int64_t now_ms, int64_t margin_ms) {
  const std::optional<int64_t> left = TicketMsLeft(text, now_ms);
  return left && *left > margin_ms;
}

// True when `text` holds a well-formed ticket (valid or not), as opposed
// to a fault or a damaged answer.
bool HoldsTicket(const std::string& text) { return TicketMsLeft(text, 0).has_value(); }

// A distinguished name as compared here: lower case, without blanks.
std::string PlainDn(const std::string& dn) {
  std::string plain;
  for (char c : Lower(dn)) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') plain += c;
  }
  return plain;
}

// True when the ticket `text` (of the ticket file of a run whose
// certificate file and mode give `shared`) was given for that certificate
// and mode: it is the one the per-user store of that certificate and mode
// holds. Else, unless the store holds another ticket that is still good
// (which the run then takes instead), by WSAA's answer itself, as a ticket
// an earlier version stored beside a store it did not keep: its
// destination names the run's CUIT (the one the file is named after) or
// its certificate's, and its source the WSAA of the run's mode (testing's
// "CN=wsaahomo", production's another).
bool IsTheCertificatesTicket(RunContext& run, const std::string& text,
                             const SharedTicketPlace& shared, const std::string& cuit) {
  SharedTicket kept;
  LoadSharedTicket(run.env, shared.file, &kept);
  if (!kept.answer.empty() && kept.answer == text) return true;
  if (HasTicketBeyond(kept.answer, CurrentInstantMs(run.env), kRenewalMarginMs)) return false;
  const bool testing_source = PlainDn(RawElementText(text, "source")).starts_with("cn=wsaahomo,");
  if (testing_source != (run.s.params.server_type != "P")) return false;
  const std::string destination = RawElementText(text, "destination");
  if (!cuit.empty() && Contains(destination, "CUIT " + cuit)) return true;
  const std::string* pkcs12 = CertificateBytes(run);
  if (pkcs12 == nullptr) return false;
  std::string certificate_cuit = KeptCertificateCuit(run.env, *pkcs12);
  if (certificate_cuit.empty()) {
    certificate_cuit = CuitFromCertificate(*pkcs12, run.s.params.certificate_password);
  }
  return !certificate_cuit.empty() && Contains(destination, "CUIT " + certificate_cuit);
}

// The ticket file's content (without its 0x1A) into *text, as the run may
// use it: the user's own file (Env::ReadOwnFile) holding a fault, or a
// ticket of the run's certificate and mode (IsTheCertificatesTicket). A
// ticket of another certificate, CUIT or mode reads as no file.
bool ReadFolderTicket(RunContext& run, const std::string& ticket_file,
                      const SharedTicketPlace& shared, const std::string& cuit, std::string* text) {
  if (!ReadOwnWhole(run.env, ticket_file, text)) return false;
  if (!HoldsTicket(*text) || IsTheCertificatesTicket(run, *text, shared, cuit)) return true;
  text->clear();
  return false;
}

// Takes the store's ticket into *text when it has more than `margin_ms`
// left, and copies it into the ticket file (as far as the folder lets);
// true when it did the first.
bool AdoptSharedTicket(Env* env, const std::string& ticket_file, const SharedTicketPlace& shared,
                       int64_t now_ms, int64_t margin_ms, std::string* text) {
  SharedTicket kept;
  if (!LoadSharedTicket(env, shared.file, &kept) ||
      !HasTicketBeyond(kept.answer, now_ms, margin_ms)) {
    return false;
  }
  *text = kept.answer;
  WriteWhole(env, ticket_file, kept.answer, kSecretMode);
  return true;
}

enum class Obtained {
  kFailed,     // no answer (the user has been told why)
  kStored,     // *text holds a new answer, or a ticket another run stored
  kValidKept,  // WSAA gave no ticket; *text holds one still valid
};

// Logs in, unless another run stored a ticket while this one waited for
// the locks, and keeps the answer (see GetAccessTicket): in *text, which
// the run goes on with, and in the ticket file as far as the folder lets.
Obtained ObtainTicket(RunContext& run, const std::string& ticket_file,
                      const SharedTicketPlace& shared, const std::string& cuit, std::string* text) {
  Env* env = run.env;
  // The store's lock first, then the work-file lock, in every run. A store
  // whose lock cannot be had at all (no lock service) is read without it;
  // one that another process keeps, or that is not the user's own, ends the
  // login (the box said why).
  std::unique_ptr<FileLock> shared_lock;
  if (!shared.lock.empty()) {
    const LockState state = env->LockFile(shared.lock, kOwnLockWaitSeconds, &shared_lock);
    if (state == LockState::kBusy || state == LockState::kForeign) {
      ReportLockFailure(run, shared.lock, state);
      return Obtained::kFailed;
    }
  }
  std::unique_ptr<FileLock> work_lock = LockTicketWork(run);
  if (!work_lock) return Obtained::kFailed;

  std::string stored;
  const bool has_stored = ReadFolderTicket(run, ticket_file, shared, cuit, &stored);
  const int64_t before = CurrentInstantMs(env);
  if (has_stored && HasTicketBeyond(stored, before, kRenewalMarginMs)) {
    *text = stored;
    return Obtained::kStored;
  }
  if (AdoptSharedTicket(env, ticket_file, shared, before, kRenewalMarginMs, text)) {
    return Obtained::kStored;
  }

  std::string answer;
  if (!RequestTicketAnswer(run, cuit, &answer)) return Obtained::kFailed;
  const int64_t answered = CurrentInstantMs(env);
  SharedTicket kept;
  LoadSharedTicket(env, shared.file, &kept);
  if (TicketMsLeft(answer, answered)) {
    // A lost ticket costs WSAA's ten-minute refusal of a new login.
    WriteWhole(env, ticket_file, answer, kSecretMode, Sync::kDurable);
    SaveSharedTicket(env, shared.file, SharedTicket{answer, 0});
    *text = answer;
    return Obtained::kStored;
  }
  // A fault never replaces a ticket that is still valid.
  if (has_stored && HasTicketBeyond(stored, answered, 0)) {
    *text = stored;
    return Obtained::kValidKept;
  }
  if (AdoptSharedTicket(env, ticket_file, shared, answered, 0, text)) return Obtained::kValidKept;
  WriteWhole(env, ticket_file, answer, kSecretMode);
  *text = answer;
  if (Contains(Upper(LookupExact(WalkXml(answer), "FAULTSTRING")), kAlreadyGiven)) {
    kept.refused_at_ms = answered;
    SaveSharedTicket(env, shared.file, kept);
  }
  return Obtained::kStored;
}

// Shows why the ticket file at `ticket_file`, which is not the user's own,
// is not used, and says what is done: removed, so that the run's own
// ticket takes its name; or, when the folder does not let it go (a sticky
// folder), left as it is while the run keeps its ticket in the user's
// store alone.
void SetForeignTicketFileAside(RunContext& run, const std::string& ticket_file) {
  if (run.env->DeleteFile(ticket_file) == 0) {
    run.report.Warn(ForeignFileWarning(ticket_file), run.s.version);
    return;
  }
  run.report.Warn("ARCHIVO NO CONFIABLE: " + ticket_file +
                      "\r\nNO PERTENECE A ESTE USUARIO O OTROS USUARIOS PUEDEN MODIFICARLO"
                      "\r\nNO SE USA Y NO SE PUEDE REEMPLAZAR: EL TICKET DE ACCESO SE GUARDA "
                      "SOLO EN LA CARPETA PRIVADA DEL USUARIO",
                  run.s.version);
}

// The instant of the refusal stored in the ticket file: as the store
// recorded it, else the file's last change.
int64_t RefusalInstant(Env* env, const std::string& ticket_file, const SharedTicketPlace& shared) {
  SharedTicket kept;
  if (LoadSharedTicket(env, shared.file, &kept) && kept.refused_at_ms > 0) {
    return kept.refused_at_ms;
  }
  DateTime changed;
  if (!env->ModTime(ticket_file, &changed)) return CurrentInstantMs(env);
  return InstantMs(changed, env->UtcOffsetMinutes(changed));
}

// "dd/mm/yyyy hh:mm:ss" of an instant in the machine's local time.
std::string LocalDateTimeText(Env* env, int64_t instant_ms) {
  const DateTime local = AtOffset(instant_ms, env->UtcOffsetMinutes(env->Now()));
  return FormatDmy(local) + " " + FormatHms(local);
}

}  // namespace

std::optional<int64_t> TicketMsLeft(const std::string& text, int64_t now_ms) {
  if (text.size() < kShortTicketFile) return std::nullopt;
  const ResponsePairs pairs = WalkXml(text);
  bool has_fault = false, has_token = false, has_sign = false, has_expiration = false;
  LookupExact(pairs, "FAULTSTRING", &has_fault);
  LookupExact(pairs, "TOKEN", &has_token);
  LookupExact(pairs, "SIGN", &has_sign);
  const std::string expiration = LookupExact(pairs, "EXPIRATIONTIME", &has_expiration);
  if (has_fault || !has_token || !has_sign || !has_expiration) return std::nullopt;
  std::optional<int64_t> until =
      ParseXsDateTime(RawElementText(text, "expirationTime"), kArgentinaUtcOffsetMinutes);
  if (!until) until = ParseXsDateTime(expiration, kArgentinaUtcOffsetMinutes);
  if (!until) return std::nullopt;
  return *until - now_ms;
}

bool IsRecentLoginRefusal(const std::string& answer) {
  return Contains(Upper(LookupExact(WalkXml(answer), "FAULTSTRING")), kAlreadyGiven);
}

void DiscardFaultAnswer(Env* env, const std::string& ticket_file) {
  std::string text;
  if (!ReadOwnWhole(env, ticket_file, &text) || TicketMsLeft(text, 0)) return;
  bool has_fault = false, has_token = false;
  const ResponsePairs pairs = WalkXml(text);
  const std::string fault = LookupExact(pairs, "FAULTSTRING", &has_fault);
  LookupExact(pairs, "TOKEN", &has_token);
  // A damaged file is not WSAA's: it stays for the user to judge.
  if (!has_fault || has_token || Contains(Upper(fault), kAlreadyGiven)) return;
  env->DeleteFile(ticket_file);
}

std::string OtherModeLine(const Settings& s) {
  const bool production = s.params.server_type == "P";
  return std::string("LA AFIP RECHAZ\xD3 EL DESTINO DEL PEDIDO DE TICKET: EL SERVIDOR ") +
         s.endpoints.wsaa_url + " NO ES DE " + (production ? "PRODUCCION" : "HOMOLOGACION") +
         " (POSICION 1 = " + (production ? "1" : "0") + "), ES DEL OTRO MODO";
}

bool GetAccessTicket(RunContext& run, OperationState& op, const std::string& ticket_file,
                     const std::string& cuit) {
  Env* env = run.env;
  const SharedTicketPlace shared =
      SharedTicketPlaceFor(env, CertificateBytes(run), run.s.params.server_type);
  // Set when the last login gave no ticket but left a valid one in place:
  // that one is then used, however little time it has left.
  bool valid_kept = false;
  // The answer the run goes on with: the ticket file's, the store's or a
  // new login's.
  std::string text;
  auto renew = [&] {
    const Obtained obtained = ObtainTicket(run, ticket_file, shared, cuit, &text);
    valid_kept = obtained == Obtained::kValidKept;
    return obtained != Obtained::kFailed;
  };
  // Asks the question; on Yes the stored answer goes and a new one comes.
  auto retry = [&](const std::string& text) {
    if (!run.report.Ask(text, run.s.version)) return false;
    env->DeleteFile(ticket_file);
    return renew();
  };

  // A ticket file another user could have written is not read (a box says
  // so, and what is done with it): the user's shared ticket or a new one
  // takes its place. One of another certificate or mode is not used either.
  std::string content;
  bool foreign = false;
  env->ReadOwnFile(ticket_file, &content, &foreign);
  content.clear();
  if (foreign) SetForeignTicketFileAside(run, ticket_file);
  const bool has_file = ReadFolderTicket(run, ticket_file, shared, cuit, &text);
  const int64_t start = CurrentInstantMs(env);
  const bool adopted = !HasTicketBeyond(text, start, kRenewalMarginMs) &&
                       AdoptSharedTicket(env, ticket_file, shared, start, kRenewalMarginMs, &text);
  if (!has_file && !adopted && !renew()) return false;
  int expired_renewals = 0;
  for (;;) {
    const ResponsePairs pairs = ReadTicketXml(run, text, "TA");
    bool has_fault = false;
    const std::string fault = LookupExact(pairs, "FAULTSTRING", &has_fault);
    // WSAA names the destination of the request when it is another
    // server's: the mode and the server do not match.
    if (has_fault &&
        Contains(Upper(fault + " " + LookupExact(pairs, "FAULTCODE")), "DESTINATION")) {
      run.s.login_failure = OtherModeLine(run.s);
    }

    if (text.size() < kShortTicketFile) {
      op.ticket_error_text = Upper(fault);
      const bool just_given = Contains(op.ticket_error_text, kAlreadyGiven);
      const int64_t accepted_after =
          just_given ? RefusalInstant(env, ticket_file, shared) + kLoginRefusalWindowMs : 0;
      if (just_given && !env->CanAnswer()) {
        if (CurrentInstantMs(env) < accepted_after) {
          op.login_accepted_after = LocalDateTimeText(env, accepted_after);
          return false;
        }
        env->DeleteFile(ticket_file);
        if (!renew()) return false;
        continue;
      }
      if (!retry("TICKET DE ACCESO INCORRECTO\r\n" + ShortFileExplanation(op.ticket_error_text) +
                 "\r\n" + op.ticket_error_text + "\r\n\r\n" + text + "\r\n\r\n" + kRetryQuestion)) {
        if (just_given) op.login_accepted_after = LocalDateTimeText(env, accepted_after);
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
    LookupExact(pairs, "EXPIRATIONTIME", &has_expiration);
    const std::optional<int64_t> left = TicketMsLeft(text, CurrentInstantMs(env));
    if (!has_expiration || !left) {
      run.report.Inform(std::string(kProblem) + "...", run.s.version);
      return false;
    }
    if (*left > kRenewalMarginMs || (valid_kept && *left > 0)) return true;
    op.token.clear();
    op.sign.clear();
    if (expired_renewals++ == kMaxExpiredRenewals) {
      run.report.Inform(std::string(kProblem) + "...", run.s.version);
      return false;
    }
    if (run.s.debug) run.report.Inform("TICKET DE ACCESO VENCIDO...\r\nSE PIDE UN NUEVO TICKET");
    if (!renew()) return false;
  }
}

}  // namespace vexorec
