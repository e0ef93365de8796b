// The business SOAP transport: one POST of a REC request.
#ifndef VEXOREC_SOAP_TRANSPORT_H_
#define VEXOREC_SOAP_TRANSPORT_H_

#include <string>

#include "core/settings.h"

namespace vexorec {

// Posts `request` (the run's code page) to rec_url with the SOAP action,
// converting to UTF-8 and the answer back to the run's code page. Returns the
// body with every "><" replaced by ">\r\n<", "" for an empty body, or
// "ERROR" when the exchange failed (after its box). An answer over
// kMaxAnswerBytes also gives "ERROR", after its box and error line.
// `repeatable` marks a request that only reads (see PostSoap).
std::string PostRecRequest(RunContext& run, const std::string& request,
                           const std::string& soap_action = "NONE", bool repeatable = false);

}  // namespace vexorec

#endif  // VEXOREC_SOAP_TRANSPORT_H_
