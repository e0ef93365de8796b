// SPDX-License-Identifier: Apache-2.0
#include "wsaa/wsaa_call.h"

#include "soap/soap_http.h"
#include "soap/soap_text.h"

namespace vexorec {

// `cms_base64` goes in unescaped: the base64 alphabet has no `<` or `&`, so it cannot break the
// markup, but other text could.
std::string LoginCmsEnvelope(const std::string& cms_base64) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") +
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
         "<soap:Body>\r\n"
         "    <loginCms xmlns=\"" +
         kWsaaNamespace + "\">\r\n" + "    <in0>" + cms_base64 + "</in0>\r\n" +
         "    </loginCms>\r\n"
         "</soap:Body>\r\n"
         "</soap:Envelope>\r\n";
}

std::optional<std::string> CallWsaa(RunContext& run, const std::string& cms_base64) {
  const HttpHeaders headers = {{"SOAPAction", "None"}, {"Content-Type", "text/xml;charset=UTF-8"}};
  HttpResponse response =
      PostSoap(run, run.s.endpoints.wsaa_url, headers, LoginCmsEnvelope(cms_base64));
  if (response.no_client) {
    run.report.Inform("NO se Pudo Crear el Objeto MSXML2.XMLHTTP;se cancela el programa");
    return std::nullopt;
  }
  // Of the three failures handled here, this one alone also sets login_failure in the run's
  // settings, where it outlasts the call.
  if (!response.answered) {
    ReportUnanswered(run, response, "AUTENTICACION");
    run.s.login_failure = UnansweredLine(response, "AUTENTICACION", run.s.endpoints.wsaa_url);
    return std::nullopt;
  }
  if (response.body.empty()) {
    run.report.Inform("ERROR\r\nrespuesta VACIA");
    return std::nullopt;
  }
  // Decoding must come first: between two elements of the escaped ticket stands `&gt;&lt;`, which
  // becomes the `><` that BreakTags splits only once decoded. A SOAP fault is returned the same
  // way, so a value here does not mean a ticket.
  return BreakTags(DecodeEntities(response.body));
}

}  // namespace vexorec
