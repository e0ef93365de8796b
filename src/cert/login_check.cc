// SPDX-License-Identifier: Apache-2.0
#include "cert/login_check.h"

#include "base/codepage.h"
#include "base/path.h"
#include "base/text.h"
#include "cert/advice.h"
#include "cert/rooted_env.h"
#include "core/certificate_file.h"
#include "core/output_files.h"
#include "core/params.h"
#include "core/run_files.h"
#include "wsaa/cert_files.h"
#include "wsaa/key_file.h"
#include "wsaa/login_request.h"
#include "wsaa/shared_ticket.h"
#include "wsaa/ticket_store.h"
#include "wsaa/ticket_xml.h"

namespace vexorec {

namespace {

// Prefix of the derived certificate files and name of the answer file,
// kept apart from the files vexorec itself keeps in the same folder.
constexpr const char* kWorkPrefix = ".vexorec-cert.";
constexpr const char* kAnswerFile = ".vexorec-cert.tkt";
constexpr int kSecretMode = 0600;

// The diagnosis of a ticket request that stopped before WSAA answered,
// from the boxes the client showed.
std::string DiagnosisOfBoxes(const std::vector<KeptBox>& boxes) {
  for (const KeptBox& box : boxes) {
    const std::string text = Upper(box.text);
    if (Contains(text, "NO COINCIDE CONTRASE")) return "wrong-password";
    if (Contains(text, "CLAVE PRIVADA NO SE CORRESPONDE")) return "key-mismatch";
    if (Contains(text, "SERVIDOR DE AUTENTICACION") || Contains(text, "RESPUESTA VACIA")) {
      return "unreachable";
    }
  }
  return "stopped";
}

// The diagnosis of a login whose TLS handshake with WSAA failed.
std::string DiagnosisOfTls(TlsFailure failure) {
  switch (failure) {
    case TlsFailure::kUntrusted:
      return "tls-untrusted";
    case TlsFailure::kWrongName:
      return "tls-wrong-name";
    case TlsFailure::kDates:
      return "tls-dates";
    default:
      return "tls-negotiation";
  }
}

// The store's ticket when it has more than kRenewalMarginMs left (as a run
// would use it without logging in), in *answer without the 0x1A. The
// folder's ticket file is not asked: it is named by CUIT and mode, and may
// come from another certificate of the CUIT.
bool StoredTicket(Env* env, const SharedTicketPlace& shared, std::string* answer) {
  SharedTicket kept;
  if (shared.file.empty() || !LoadSharedTicket(env, shared.file, &kept)) return false;
  const std::optional<int64_t> left = TicketMsLeft(kept.answer, CurrentInstantMs(env));
  if (!left || *left <= kRenewalMarginMs) return false;
  *answer = kept.answer;
  return true;
}

}  // namespace

LoginCheckOutcome CheckLogin(Env* env, const LoginCheckRequest& request) {
  LoginCheckOutcome outcome;
  // The folder is made absolute: the signer opens the certificate files
  // itself, not through the Env.
  std::string root = request.out_dir;
  if (root.empty()) {
    root = env->CurrentDir();
  } else if (!IsAbsolutePath(root)) {
    root = env->CurrentDir() + "/" + root;
  }
  env->MakeDirs(root);
  RootedEnv rooted(env, root);
  // The check keeps the boxes (RootedEnv) and has no result or error file.
  Reporter reporter(&rooted);
  RunContext run(&rooted, reporter);
  Settings& s = run.s;
  s.version = "vexorec-cert";
  s.params.mode = request.mode;
  s.params.server_type = request.mode == 1 ? "P" : "H";
  s.params.certificate = request.pkcs12;
  if (!request.pkcs12.empty() && !IsAbsolutePath(request.pkcs12)) {
    s.params.certificate = env->CurrentDir() + "/" + request.pkcs12;
  }
  s.params.certificate_password = request.password;
  s.paths.input_folder = root + "/" + kWorkPrefix;
  s.endpoints = EndpointsFor(&rooted, s.params.server_type);
  outcome.wsaa_url = s.endpoints.wsaa_url;

  const CertFiles files = CertFileNames(s, request.cuit);
  if (request.pkcs12.empty()) {
    // The pair goes where the certificate preparation would leave it, the
    // key as the preparation writes it (encrypted under the password when
    // there is one); with no PKCS#12 file to be newer than them, the files
    // are used as they are.
    EvpPkeyPtr key = ReadPrivateKeyPem(request.key_pem, request.password);
    rooted.WriteFile(files.crt, request.certificate_pem, kSecretMode);
    rooted.WriteFile(files.key, KeyFileText(key.get(), request.password), kSecretMode);
  }
  const std::string ticket = TicketFileName("", request.cuit, s.params.server_type);
  // The user's store is shared with vexorec's runs only for a PKCS#12 file,
  // which is what they sign with.
  const SharedTicketPlace shared =
      request.pkcs12.empty()
          ? SharedTicketPlace{}
          : SharedTicketPlaceFor(&rooted, CertificateBytes(run), s.params.server_type);
  std::unique_ptr<FileLock> shared_lock;
  if (!shared.lock.empty()) rooted.LockFile(shared.lock, kOwnLockWaitSeconds, &shared_lock);
  if (std::string kept; StoredTicket(&rooted, shared, &kept)) {
    for (const std::string& work : {files.crt, files.key}) rooted.DeleteFile(work);
    WriteWhole(&rooted, ticket, kept, kSecretMode);
    outcome.expiration = LookupExact(ReadTicketXml(run, kept, "TA"), "EXPIRATIONTIME");
    outcome.ticket_file = rooted.Resolve(ticket);
    outcome.reused = true;
    outcome.diagnosis = "ok";
    return outcome;
  }
  const bool answered = RequestTicket(run, kAnswerFile, request.cuit);
  for (const std::string& work : {files.crt, files.key, files.source,
                                  std::string("pedido_ticket.xml"), std::string("firmado.tmp")}) {
    rooted.DeleteFile(work);
  }
  for (const KeptBox& box : rooted.boxes()) outcome.details.push_back(Cp1252ToUtf8(box.text));
  if (!answered) {
    outcome.diagnosis = rooted.last_tls_failure() != TlsFailure::kNone
                            ? DiagnosisOfTls(rooted.last_tls_failure())
                            : DiagnosisOfBoxes(rooted.boxes());
    return outcome;
  }

  std::string answer;
  rooted.ReadFile(kAnswerFile, &answer);
  rooted.DeleteFile(kAnswerFile);
  std::string text = answer;
  if (!text.empty() && text.back() == '\x1A') text.pop_back();
  const ResponsePairs pairs = ReadTicketXml(run, text, "TA");
  bool has_fault = false, has_token = false, has_sign = false;
  outcome.faultcode = LookupExact(pairs, "FAULTCODE");
  outcome.faultstring = LookupExact(pairs, "FAULTSTRING", &has_fault);
  LookupExact(pairs, "TOKEN", &has_token);
  LookupExact(pairs, "SIGN", &has_sign);
  if (has_fault) {
    if (!shared.file.empty() && IsRecentLoginRefusal(text)) {
      SharedTicket kept;
      LoadSharedTicket(&rooted, shared.file, &kept);
      kept.refused_at_ms = CurrentInstantMs(&rooted);
      SaveSharedTicket(&rooted, shared.file, kept);
    }
    outcome.faultstring = ToUtf8(outcome.faultstring, "CP437");
    outcome.diagnosis = DiagnosisOfFault(outcome.faultcode);
    return outcome;
  }
  if (!has_token || !has_sign) {
    outcome.diagnosis = "unreachable";
    return outcome;
  }
  outcome.expiration = LookupExact(pairs, "EXPIRATIONTIME");
  if (!shared.file.empty()) SaveSharedTicket(&rooted, shared.file, SharedTicket{text, 0});
  outcome.ticket_file = rooted.Resolve(ticket);
  if (!rooted.WriteFile(ticket, answer, kSecretMode)) {
    outcome.diagnosis = "other";
    outcome.details.push_back("cannot write " + outcome.ticket_file);
    return outcome;
  }
  outcome.diagnosis = "ok";
  return outcome;
}

}  // namespace vexorec
