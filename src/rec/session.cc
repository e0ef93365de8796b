// SPDX-License-Identifier: Apache-2.0
#include "rec/session.h"

#include "base/tls_session_file.h"
#include "core/output_files.h"
#include "core/params.h"
#include "core/run_files.h"
#include "wsaa/ticket_store.h"

namespace vexorec {

namespace {

// The TLS sessions of the user's earlier runs with this certificate in this
// mode, kept sealed in the user's private folder (none without one). A
// session file an earlier version left in the output folder, where others
// may write, is never read: it goes.
void UseKeptTlsSessions(RunContext& run, const std::string& cuit, const std::string& server_type) {
  const std::string legacy = LegacyTlsSessionFile(run.s, cuit, server_type);
  if (run.env->FileExists(legacy)) run.env->DeleteFile(legacy);
  const std::string folder = run.env->PrivateFolder();
  std::string certificate;
  if (folder.empty() ||
      !run.env->ReadFile(run.s.params.certificate, &certificate, kCertificateFileLimit)) {
    return;
  }
  run.env->UseTlsSessionFile(TlsSessionFilePath(folder, certificate, server_type == "P"),
                             run.s.params.certificate);
}

}  // namespace

std::string LoginRefusedText(const OperationState& op) {
  return "LA AFIP YA ENTREG\xD3 HACE MINUTOS UN TICKET DE ACCESO PARA ESTE CERTIFICADO Y NO "
         "ACEPTA OTRO PEDIDO HASTA DESPU\xC9S DEL " +
         op.login_accepted_after;
}

void ReportTicketFailure(RunContext& run, const OperationState& op) {
  run.report.Warn("PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR...",
                  run.s.version);
  run.report.ErrorLine("PROBLEMAS CON EL TICKET DE ACCESO");
  if (!op.login_accepted_after.empty()) run.report.ErrorLine(LoginRefusedText(op));
}

bool OpenSession(RunContext& run, OperationState& op) {
  Settings& s = run.s;
  const std::string& cuit = s.issuer_cuit;
  const std::string& server_type = s.params.server_type;
  UseKeptTlsSessions(run, cuit, server_type);
  const std::string ticket_file = TicketFile(s, cuit, server_type);
  if (!GetAccessTicket(run, op, ticket_file, cuit)) {
    ReportTicketFailure(run, op);
    return false;
  }
  if (Trim(op.token).empty() || Trim(op.sign).empty()) {
    run.report.Warn("ERROR EN TOKEN O SIGN", s.version);
    return false;
  }
  return true;
}

}  // namespace vexorec
