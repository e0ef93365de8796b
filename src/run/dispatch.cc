// SPDX-License-Identifier: Apache-2.0
// Run files and dispatch: the second half of RunVexorec.
#include <openssl/crypto.h>

#include "base/path.h"
#include "core/certificate_file.h"
#include "core/endpoints.h"
#include "core/output_files.h"
#include "core/params.h"
#include "core/run_files.h"
#include "rec/operations.h"
#include "rec/recovery.h"
#include "rec/session.h"
#include "rec/value_check.h"
#include "run/folder_lock.h"
#include "run/vexorec.h"
#include "wsaa/cert_files.h"
#include "wsaa/certificate_cuit.h"

namespace vexorec {

namespace {

// A folder longer than one character gets a final separator.
std::string CompleteFolder(const std::string& folder) {
  if (folder.size() > 1 && folder.back() != '/') return folder + "/";
  return folder;
}

// kExitUnrecorded when a result or error line of the run could not be
// written, else kExitDone.
int OutcomeStatus(const RunContext& run) {
  return run.report.Unrecorded() ? kExitUnrecorded : kExitDone;
}

bool DeletePreviousOutputs(RunContext& run) {
  const Settings& s = run.s;
  for (const std::string* file : {&s.files.result, &s.files.error, &s.files.observations,
                                  &s.files.sent_xml, &s.files.received_xml, &s.files.request_xml,
                                  &s.files.signed_request_xml, &s.files.response_xml}) {
    if (!DeleteOrReport(run, *file)) return false;
  }
  return true;
}

// Warning box "<what>\r\n<path>" and the error line "<what>".
bool Missing(RunContext& run, const std::string& what, const std::string& path) {
  run.report.Warn(what + "\r\n" + path, run.s.version);
  run.report.ErrorLine(what);
  return false;
}

// The certificate password from VEXOREC_PASSWORD_FILE when position 7
// gives none: the file's first line (up to CR or LF), read only when it is
// the user's own file that no one else may write, never through a link
// (Env::ReadOwnFile). False, after the warning box (the reason and the
// file) and the error line, when it is missing, unreadable or not the
// user's own: the run then stops before anything is sent.
bool ReadPasswordFile(RunContext& run) {
  Settings& s = run.s;
  if (s.password_file.empty() || !s.params.certificate_password.empty()) return true;
  std::string content;
  bool planted = false;
  if (!run.env->ReadOwnFile(s.password_file, &content, &planted, kPasswordFileLimit)) {
    OPENSSL_cleanse(content.data(), content.size());
    return Missing(run,
                   planted ? "ARCHIVO DE CONTRASE\xD1"
                             "A NO CONFIABLE (DEBE SER DEL USUARIO Y SOLO EL PUEDE ESCRIBIRLO)"
                           : "NO SE PUEDE LEER EL ARCHIVO DE CONTRASE\xD1"
                             "A",
                   s.password_file);
  }
  s.params.certificate_password = content.substr(0, content.find_first_of("\r\n"));
  OPENSSL_cleanse(content.data(), content.size());
  return true;
}

// The certificate (unless the operation needs no login), and the CSV
// files `operation` (none: nullptr) reads. A
// certificate file longer than any genuine one is refused here; every read
// of it keeps the bound too, for a file that grows after this look.
bool PreChecks(RunContext& run, const Operation* operation) {
  Settings& s = run.s;
  const bool needs_login = operation == nullptr || operation->needs_login;
  if (needs_login && !run.env->FileExists(s.params.certificate)) {
    return Missing(run, "FALTA ARCHIVO CERTIFICADO", s.params.certificate);
  }
  if (run.env->FileSize(s.params.certificate) > static_cast<int64_t>(kCertificateFileLimit)) {
    return Missing(run, TooLargeText("ARCHIVO CERTIFICADO", kCertificateFileLimit),
                   s.params.certificate);
  }
  const CsvNeeds needs = operation ? operation->csv_needs : CsvNeeds::kNone;
  if (s.params.source_type != "CSV" || needs == CsvNeeds::kNone) return true;
  if (!run.env->FileExists(s.files.header_csv)) {
    return Missing(run, "FALTA ARCHIVO CABECERA", s.files.header_csv);
  }
  if (needs == CsvNeeds::kHeaderAndItems && !run.env->FileExists(s.files.items_csv)) {
    return Missing(run, "FALTA ARCHIVO ITEMS", s.files.items_csv);
  }
  return true;
}

// The CUIT of the certificate file (bytes `certificate`): the one an earlier
// run read from the same bytes, else the one in the certificate subject,
// kept then for the later runs. Only the second opens the file with its
// password (a key derivation), and tells a refused password.
std::string CertificateIssuerCuit(RunContext& run, const std::string& certificate,
                                  bool* password_refused) {
  std::string cuit = KeptCertificateCuit(run.env, certificate);
  if (!cuit.empty()) return cuit;
  cuit = CuitFromCertificate(certificate, run.s.params.certificate_password, password_refused);
  if (!cuit.empty()) KeepCertificateCuit(run.env, certificate, cuit);
  return cuit;
}

// The issuer's CUIT: VEXOREC_CUIT, else the certificate file's.
bool SetIssuerCuit(RunContext& run) {
  Settings& s = run.s;
  s.issuer_cuit = Trim(run.env->GetEnv("VEXOREC_CUIT"));
  bool password_refused = false;
  if (s.issuer_cuit.empty()) {
    if (const std::string* certificate = CertificateBytes(run)) {
      s.issuer_cuit = CertificateIssuerCuit(run, *certificate, &password_refused);
    }
  }
  if (!s.issuer_cuit.empty()) return true;
  if (password_refused) {
    // A wrong password is told as preparing the certificate tells it, with
    // the ticket failure that follows from it.
    run.report.Warn(WrongPasswordWarning(), s.version);
    s.login_failure = WrongPasswordLine(s);
    ReportTicketFailure(run);
    return false;
  }
  run.report.Warn(
      "NO SE PUEDE DETERMINAR EL CUIT DEL EMISOR\r\nDEFINA VEXOREC_CUIT O USE UN CERTIFICADO "
      "CON serialNumber=CUIT nnnnnnnnnnn",
      s.version);
  run.report.ErrorLine("NO SE PUEDE DETERMINAR EL CUIT DEL EMISOR");
  return false;
}

}  // namespace

int RunFilesAndDispatch(RunContext& run) {
  Settings& s = run.s;
  s.paths.input_folder = CompleteFolder(s.paths.input_folder);
  s.paths.output_folder = CompleteFolder(s.paths.output_folder);
  if (s.debug) {
    // "Path ticket" names the certificate's folder, as it always has.
    run.report.Inform("Path csv entrada: " + s.paths.input_folder +
                          "\r\nPath csv salida : " + s.paths.output_folder +
                          "\r\nPath ticket     : " + FolderOf(s.params.certificate),
                      "");
  }
  // AFIP's services for the mode, fixed for the rest of the run.
  s.endpoints = EndpointsFor(run.env, s.params.server_type);
  s.input.headers.clear();
  s.input.items.clear();
  NameRunFiles(s);
  // Held until the run's outcome is written: runs that share the folder
  // never delete or mix each other's files.
  std::unique_ptr<FileLock> folder_lock;
  if (int refused = LockOutputFolder(run, &folder_lock); refused != kExitDone) return refused;
  if (!DeletePreviousOutputs(run)) return kExitNotCleared;
  run.report.ClaimLineFiles();
  const std::string command = Trim(Position(s, 8));
  const Operation* operation = FindOperation(command);
  if (!ReadPasswordFile(run)) return OutcomeStatus(run);
  if (!PreChecks(run, operation)) return OutcomeStatus(run);
  if (operation == nullptr) {
    run.report.ErrorLine("COMANDO DESCONOCIDO EN POSICION 8: \"" + command +
                         "\". COMANDOS: " + KnownCommands());
    return OutcomeStatus(run);
  }
  if (operation->positions != nullptr && !CheckPositions(run, *operation->positions)) {
    return OutcomeStatus(run);
  }
  if (operation->needs_login && !SetIssuerCuit(run)) return OutcomeStatus(run);
  const Outcome outcome = operation->handler(run);
  // Every way an operation stops tells why in a line; should one ever stop
  // without, the ERP still reads this run's line and not silence.
  if (!outcome.evaluated && !run.report.WroteLines()) {
    run.report.ErrorLine(
        "LA OPERACION \"" + command +
        "\" TERMINO SIN RESULTADO. REVISAR LOS ARCHIVOS XML DE LA CARPETA DE ENTRADA");
  }
  // The run's last writes: the TLS sessions, then the records of the calls
  // whose outcome is now written. A run killed before the records go
  // leaves them for the next run, which asks AFIP before it acts again.
  run.env->SaveTlsSessions();
  SettlePendingCalls(run);
  if (run.refused_foreign_record) return kExitNotCleared;
  return OutcomeStatus(run);
}

}  // namespace vexorec
