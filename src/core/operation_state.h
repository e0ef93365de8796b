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
};

}  // namespace vexorec

#endif  // VEXOREC_CORE_OPERATION_STATE_H_
