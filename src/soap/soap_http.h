// SPDX-License-Identifier: Apache-2.0
// The HTTPS exchange shared by the WSAA login call and the business
// transport: code-page conversion both ways, trusted CAs and time-outs.
#ifndef VEXOREC_SOAP_SOAP_HTTP_H_
#define VEXOREC_SOAP_SOAP_HTTP_H_

#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"

namespace vexorec {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The longest answer body an exchange reads: 64 MiB. No real answer comes
// near it (a listing page of 2000 waybills is under 2 MB).
inline constexpr size_t kMaxAnswerBytes = size_t{64} << 20;

// iconv name of the run's code page: "CP437", or "CP850" once the SQL
// reader has switched the run.
const char* RunCharset(const Settings& s);

// Seconds one exchange may take: VEXOREC_TIMEOUT when it is a positive whole
// number, else 120.
long ExchangeTimeoutSeconds(Env* env);

// The charset a Content-Type value declares ("text/xml; charset=utf-8" gives
// "utf-8"); "UTF-8" when it declares none.
std::string DeclaredCharset(const std::string& content_type);

// Posts `body` (the run's code page) to `url` as UTF-8 with the given
// headers. TLS peer and host verification stay on; VEXOREC_CA_FILE, when
// set, replaces the system's trusted CAs. Connect time-out 30 s, whole
// exchange ExchangeTimeoutSeconds. When an answer arrived, whatever its
// status, its body is converted from its declared charset to the run's code
// page ('?' for what the code page cannot hold); numeric character references
// are decoded the same way (DecodeCharacterReferences). An answer longer
// than kMaxAnswerBytes is not read to its end: the response then has
// too_large set and is not answered; its error tells so. `repeatable` as
// HttpRequest::repeatable: true only for a request that merely reads.
HttpResponse PostSoap(RunContext& run, const std::string& url, const HttpHeaders& headers,
                      const std::string& body, bool repeatable = false);

// Shows the warning box of an exchange that got no answer: the
// no-connection text when the server could not be reached, otherwise the
// generic text followed by the transport's description. `server` names the
// AFIP server in both texts ("NEGOCIOS", "AUTENTICACION").
// A failed TLS handshake is explained instead: the generic text's first
// line, that no secure connection could be agreed with the service, the
// transport's description, and the likely cause of that kind of failure,
// in the box; the same in one error line.
void ReportUnanswered(RunContext& run, const HttpResponse& response, const std::string& server);

// The error line of an exchange with `url` that got no answer, naming the
// server and its URL: "NO HAY CONEXION CON EL SERVIDOR DE <server> DE LA
// AFIP: <url>" when it could not be reached, else "ERROR INDETERMINADO EN
// LA CONEXION CON EL SERVIDOR DE <server> DE LA AFIP: <url>: <description>".
// Empty for a failed TLS handshake, whose line ReportUnanswered writes.
std::string UnansweredLine(const HttpResponse& response, const std::string& server,
                           const std::string& url);

}  // namespace vexorec

#endif  // VEXOREC_SOAP_SOAP_HTTP_H_
