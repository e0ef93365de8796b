// SPDX-License-Identifier: Apache-2.0
#include "soap/transport.h"

#include "core/output_files.h"
#include "soap/soap_http.h"
#include "soap/soap_text.h"

namespace vexorec {

namespace {

// Runs one business request through PostSoap and sorts the outcome. Failures are tested from the
// most specific to the most general, and each shows its message and returns nothing. An answered
// exchange returns its text whatever the HTTP status, so callers must look for errors in the body.
constexpr const char* kRawResponseFile = "rawresponse.txt";

}  // namespace

std::optional<std::string> PostRecRequest(RunContext& run, const std::string& request,
                                          const std::string& soap_action, bool repeatable,
                                          bool* may_have_arrived) {
  const HttpHeaders headers = {{"SOAPAction", soap_action},
                               {"Content-Type", "text/xml;charset=UTF-8"},
                               {"Connection", "Keep-Alive"}};
  HttpResponse response = PostSoap(run, run.s.endpoints.rec_url, headers, request, repeatable);
  // Set before the first return, so every path below leaves the caller a definite value.
  if (may_have_arrived != nullptr) {
    *may_have_arrived = !response.answered && !response.unreachable && !response.no_client &&
                        response.tls_failure == TlsFailure::kNone;
  }
  if (response.no_client) {
    run.report.Inform("NO se Pudo Crear el Objeto oWSFE;se Cancela el Programa");
    return std::nullopt;
  }
  // An oversized answer also has answered false, so this test must precede the general one below.
  if (response.too_large) {
    const std::string what = "RESPUESTA DEMASIADO GRANDE DEL SERVIDOR DE NEGOCIOS DE LA AFIP";
    run.report.Warn(what + "\r\n" + response.error, run.s.version);
    run.report.ErrorLine(what + ": " + response.error);
    return std::nullopt;
  }
  if (!response.answered) {
    ReportUnanswered(run, response, "NEGOCIOS");
    // A call that changes something and may have reached AFIP is told by
    // its recovery; every other unanswered call is told here.
    const bool recovered =
        !repeatable && !response.unreachable && response.tls_failure == TlsFailure::kNone;
    const std::string line = UnansweredLine(response, "NEGOCIOS", run.s.endpoints.rec_url);
    // The line is empty after a TLS failure, because ReportUnanswered has already written one.
    if (!recovered && !line.empty()) run.report.ErrorLine(line);
    return std::nullopt;
  }
  // An empty body is announced but still returned as "", which callers can tell from a failed
  // exchange.
  if (response.body.empty()) run.report.Inform("Error;Respuesta VACIA");
  if (run.s.debug) AppendLine(run.env, kRawResponseFile, response.body);
  return BreakTags(response.body);
}

}  // namespace vexorec
