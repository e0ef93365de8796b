// The set-up every REC operation starts with: endpoints of the mode and a
// valid token and sign.
#ifndef VEXOREC_REC_SESSION_H_
#define VEXOREC_REC_SESSION_H_

#include <string>

#include "run/settings.h"

namespace vexorec {

// Per-operation state: each operation creates its own, empty; the ticket
// store fills token and sign, the operation's request reads them.
struct OperationState {
  std::string CTOKEN;
  std::string CSIGN;
  std::string CSOAPACTION;
  // Upper-cased fault text of a rejected ticket request.
  std::string CTXTERRORTKT;
};

// Sets CWSNEGURL, CWSAAURL, CDESTINATIONDN, CSERVICIOWEB and CIDUNICO for the
// server type ("P" production, anything else testing) and obtains token and
// sign into `op` (reusing the stored ticket when it is still valid). False,
// after its box and error line, when no usable token and sign are at hand.
bool CONEXIONWS(RunContext& run, OperationState& op, const std::string& cuit,
                const std::string& server_type, bool debug);

}  // namespace vexorec

#endif  // VEXOREC_REC_SESSION_H_
