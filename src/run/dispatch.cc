// SPDX-License-Identifier: Apache-2.0
// Run files and dispatch: the second half of RunVexorec.
#include "base/path.h"
#include "core/endpoints.h"
#include "core/output_files.h"
#include "core/params.h"
#include "core/run_files.h"
#include "input/csv_reader.h"
#include "input/input_record.h"
#include "input/sql_reader.h"
#include "rec/operations.h"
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
  return run.result_unwritten || run.error_unwritten ? kExitUnrecorded : kExitDone;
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
  run.ui.Warn(what + "\r\n" + path, run.s.version);
  WriteErrorLine(run, what);
  return false;
}

bool PreChecks(RunContext& run) {
  Settings& s = run.s;
  if (!run.env->FileExists(s.params.certificate)) {
    return Missing(run, "FALTA ARCHIVO CERTIFICADO", s.params.certificate);
  }
  if (s.params.source_type != "CSV") return true;
  if ((s.commands.generate || s.commands.modify_trip) && !run.env->FileExists(s.files.header_csv)) {
    return Missing(run, "FALTA ARCHIVO CABECERA", s.files.header_csv);
  }
  if (s.commands.generate && !run.env->FileExists(s.files.items_csv)) {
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
    run.ui.Warn(WrongPasswordWarning(), s.version);
    ReportTicketFailure(run);
    return false;
  }
  run.ui.Warn(
      "NO SE PUEDE DETERMINAR EL CUIT DEL EMISOR\r\nDEFINA VEXOREC_CUIT O USE UN CERTIFICADO "
      "CON serialNumber=CUIT nnnnnnnnnnn",
      s.version);
  WriteErrorLine(run, "NO SE PUEDE DETERMINAR EL CUIT DEL EMISOR");
  return false;
}

void Dispatch(RunContext& run, Operation operation) {
  Settings& s = run.s;
  const std::string& cuit = s.issuer_cuit;
  const std::string& server = s.params.server_type;
  const bool debug = s.debug;
  auto pos = [&](int n) { return Position(s, n); };
  switch (operation) {
    case Operation::kGenerate:
      if (s.params.source_type == "CSV" ? ReadCsvInput(run)
                                        : ReadSqlInput(run, s.params.source_type)) {
        GenerateWaybill(run, cuit, server, debug);
      }
      break;
    case Operation::kAuthorize:
      AuthorizeWaybill(run, cuit, server, debug, "A", pos(9));
      break;
    case Operation::kDeny:
      AuthorizeWaybill(run, cuit, server, debug, "D", pos(9));
      break;
    case Operation::kReceive:
      RegisterReception(run, cuit, server, debug, pos(10), pos(9), pos(11));
      break;
    case Operation::kCancel:
      CancelWaybill(run, cuit, server, debug, pos(9));
      break;
    case Operation::kEmit:
      if (s.params.source_type == "CSV" && run.env->FileExists(s.files.header_csv))
        ReadCsvInput(run);
      // The trip data goes into the request: refused (and reported) above.
      if (HoldsUnsendable(s.input.headers)) break;
      EmitWaybill(run, cuit, server, debug, pos(9), s.input.headers);
      break;
    case Operation::kTables:
      DumpReferenceTables(run, cuit, server, debug);
      break;
    case Operation::kMeatTypes:
      QueryMeatTypes(run, pos(9), cuit, server, debug);
      break;
    case Operation::kDomiciles:
      QueryDomiciles(run, pos(9), cuit, server, debug);
      break;
    case Operation::kLastEmitted:
      QueryLastEmitted(run, cuit, server, debug, pos(10), pos(11));
      break;
    case Operation::kQuery:
      QueryWaybill(run, cuit, server, debug, pos(9), pos(10));
      break;
    case Operation::kReceivers:
      QueryReceivers(run, pos(9), cuit, server, debug);
      break;
    case Operation::kListing:
      ListIssuerWaybills(run, cuit, server, debug, pos(9), " ", pos(10), pos(11));
      break;
    case Operation::kModifyTrip:
      if (s.params.source_type == "CSV" ? ReadCsvHeader(run)
                                        : ReadSqlInput(run, s.params.source_type)) {
        ModifyTrip(run, cuit, server, debug, pos(9), s.input.headers);
      }
      break;
    case Operation::kContingency:
      ReportContingency(run, cuit, server, debug, pos(9), Trim(pos(10)));
      break;
    case Operation::kReceiverListing:
      ListReceiverWaybills(run, cuit, server, debug, pos(9), pos(10), pos(11), pos(14));
      break;
    case Operation::kAuthorizerListing:
      ListAuthorizerWaybills(run, cuit, server, debug, pos(9), pos(10), pos(11), pos(14));
      break;
    case Operation::kNone:
      break;
  }
}

}  // namespace

int RunFilesAndDispatch(RunContext& run) {
  Settings& s = run.s;
  s.paths.input_folder = CompleteFolder(s.paths.input_folder);
  s.paths.output_folder = CompleteFolder(s.paths.output_folder);
  if (s.debug) {
    // "Path ticket" names the certificate's folder, as it always has.
    run.ui.Inform("Path csv entrada: " + s.paths.input_folder +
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
  if (!PreChecks(run)) return OutcomeStatus(run);
  Operation operation = ChooseOperation(s);
  if (operation == Operation::kNone) return OutcomeStatus(run);
  if (!SetIssuerCuit(run)) return OutcomeStatus(run);
  Dispatch(run, operation);
  return OutcomeStatus(run);
}

Operation ChooseOperation(const Settings& s) {
  const std::pair<bool, Operation> table[] = {
      {s.commands.generate, Operation::kGenerate},
      {s.commands.authorize, Operation::kAuthorize},
      {s.commands.deny, Operation::kDeny},
      {s.commands.receive, Operation::kReceive},
      {s.commands.cancel, Operation::kCancel},
      {s.commands.emit, Operation::kEmit},
      {s.commands.tables, Operation::kTables},
      {s.commands.meat_types, Operation::kMeatTypes},
      {s.commands.domiciles, Operation::kDomiciles},
      {s.commands.last_emitted, Operation::kLastEmitted},
      {s.commands.query, Operation::kQuery},
      {s.commands.receivers, Operation::kReceivers},
      {s.commands.issuer_listing, Operation::kListing},
      {s.commands.modify_trip, Operation::kModifyTrip},
      {s.commands.report_contingency, Operation::kContingency},
      {s.commands.receiver_listing, Operation::kReceiverListing},
      {s.commands.authorizer_listing, Operation::kAuthorizerListing}};
  for (const auto& [flag, operation] : table) {
    if (flag) return operation;
  }
  return Operation::kNone;
}

}  // namespace vexorec
