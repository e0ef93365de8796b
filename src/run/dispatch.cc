// SPDX-License-Identifier: Apache-2.0
// Run files and dispatch: the second half of RunVexorec.
#include "base/path.h"
#include "core/endpoints.h"
#include "core/output_files.h"
#include "core/params.h"
#include "core/run_files.h"
#include "rec/operations.h"
#include "rec/recovery.h"
#include "rec/session.h"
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

// The certificate, and the CSV files `operation` (none: nullptr) reads.
bool PreChecks(RunContext& run, const Operation* operation) {
  Settings& s = run.s;
  if (!run.env->FileExists(s.params.certificate)) {
    return Missing(run, "FALTA ARCHIVO CERTIFICADO", s.params.certificate);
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

// The issuer's CUIT: VEXOREC_CUIT, else the one in the certificate subject.
bool SetIssuerCuit(RunContext& run) {
  Settings& s = run.s;
  s.issuer_cuit = Trim(run.env->GetEnv("VEXOREC_CUIT"));
  bool password_refused = false;
  if (s.issuer_cuit.empty()) {
    s.issuer_cuit = CuitFromCertificate(run.env, s.params.certificate,
                                        s.params.certificate_password, &password_refused);
  }
  if (!s.issuer_cuit.empty()) return true;
  if (password_refused) {
    // A wrong password is told as preparing the certificate tells it, with
    // the ticket failure that follows from it.
    run.report.Warn(WrongPasswordWarning(), s.version);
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
  const Operation* operation = FindOperation(Trim(Position(s, 8)));
  if (!PreChecks(run, operation)) return OutcomeStatus(run);
  if (operation == nullptr) return OutcomeStatus(run);
  if (!SetIssuerCuit(run)) return OutcomeStatus(run);
  operation->handler(run);
  // The run's last writes: the TLS sessions, then the records of the calls
  // whose outcome is now written. A run killed before the records go
  // leaves them for the next run, which asks AFIP before it acts again.
  run.env->SaveTlsSessions();
  SettlePendingCalls(run);
  if (run.refused_foreign_record) return kExitNotCleared;
  return OutcomeStatus(run);
}

}  // namespace vexorec
