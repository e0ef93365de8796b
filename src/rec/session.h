// SPDX-License-Identifier: Apache-2.0
// The set-up every REC operation starts with: a valid token and sign.
#ifndef VEXOREC_REC_SESSION_H_
#define VEXOREC_REC_SESSION_H_

#include <string>

#include "core/operation_state.h"
#include "core/settings.h"

namespace vexorec {

// Obtains token and sign for the run's issuer CUIT into `op` from the run's
// endpoints (fixed by the run for its server type before the operation),
// reusing the ticket file (TicketFile: output folder + "vexorec_" + CUIT +
// "_prod.tkt" / "_test.tkt") while it is valid. The run's TLS sessions are
// kept in the user's private folder, sealed and bound to the certificate
// (TlsSessionFilePath, Env::UseTlsSessionFile); the ".tls" file of the
// ticket's name an earlier version kept beside it is deleted. False, after
// its box, when no usable token and sign are at hand (with the error line
// "PROBLEMAS CON EL TICKET DE ACCESO" when the ticket store failed), or,
// before anything else, when the user has no private folder (the box
// NoPrivateFolderText and the error line kNoPrivateFolderLine,
// core/own_files.h).
bool OpenSession(RunContext& run, OperationState& op);

// The warning and the error line "PROBLEMAS CON EL TICKET DE ACCESO" with
// which OpenSession reports that no ticket could be had; when WSAA refused
// the login because it had just given a ticket (op.login_accepted_after),
// a second error line, LoginRefusedText, says until when; otherwise the
// second line is run.s.login_failure when the login step set it.
void ReportTicketFailure(RunContext& run, const OperationState& op = OperationState{});

// "LA AFIP YA ENTREGÓ HACE MINUTOS UN TICKET DE ACCESO PARA ESTE CERTIFICADO
// Y NO ACEPTA OTRO PEDIDO HASTA DESPUÉS DEL " + op.login_accepted_after
// (Windows-1252).
std::string LoginRefusedText(const OperationState& op);

}  // namespace vexorec

#endif  // VEXOREC_REC_SESSION_H_
