#include "wsaa/wsaa_call.h"

#include "soap/soap_http.h"
#include "soap/soap_text.h"

namespace vexorec {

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

std::string LLAMARALWSAA(RunContext& run, const std::string& cms_base64) {
  const HttpHeaders headers = {{"SOAPAction", "None"}, {"Content-Type", "text/xml;charset=UTF-8"}};
  HttpResponse response = PostSoap(run, run.s.CWSAAURL, headers, LoginCmsEnvelope(cms_base64));
  if (response.no_client) {
    run.ui.MSGBOX("NO se Pudo Crear el Objeto MSXML2.XMLHTTP;se cancela el programa");
    return "ERROR";
  }
  if (!response.answered) {
    if (response.unreachable) {
      run.ui.MSGEXCLAMATION(
          "NO HAY CONEXION CON EL SERVIDOR DE AUTENTICACION DE LA AFIP\r\nCausas posibles:\r\n"
          "1. AFIP fuera de servicio\r\n2. Sin servicio de internet\r\n"
          "3. Problemas de red o conexionado\r\n4. Otras causas no determinadas\r\n\r\n"
          "CONSULTE CON SU PROFESIONAL DE SISTEMAS",
          run.s.CVERSION);
    } else {
      run.ui.MSGEXCLAMATION(
          "ERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE AUTENTICACION DE LA AFIP\r\n" +
              response.error,
          run.s.CVERSION);
    }
    return "ERROR";
  }
  if (response.body.empty()) {
    run.ui.MSGBOX("ERROR\r\nrespuesta VACIA");
    return "ERROR";
  }
  return BreakTags(DecodeEntities(response.body));
}

}  // namespace vexorec
