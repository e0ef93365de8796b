// SPDX-License-Identifier: Apache-2.0
// The state one REC operation carries from its session set-up to its
// request: the access ticket's token and sign and the SOAP action.
#ifndef VEXOREC_CORE_OPERATION_STATE_H_
#define VEXOREC_CORE_OPERATION_STATE_H_

#include <string>

namespace vexorec {

// Per-operation state: each operation creates its own, empty; the ticket
// store fills token and sign, the operation's request reads them.
struct OperationState {
  std::string token;
  std::string sign;
  std::string soap_action;
  // Upper-cased fault text of a rejected ticket request.
  std::string ticket_error_text;
  // When WSAA refused a login because it had just given a ticket and the
  // run gave up: the local date and time after which it accepts one again,
  // as "dd/mm/yyyy hh:mm:ss"; empty otherwise.
  std::string login_accepted_after;
};

}  // namespace vexorec

#endif  // VEXOREC_CORE_OPERATION_STATE_H_
