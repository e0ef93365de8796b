// SPDX-License-Identifier: Apache-2.0
#include "wsaa/test_ticket.h"

#include <openssl/evp.h>

#include <cstdio>

#include "core/output_files.h"
#include "core/run_files.h"
#include "soap/soap_text.h"
#include "wsaa/ticket_store.h"

namespace vexorec {

namespace {

// Builds the SOAP bodies WSAA would send and the ticket file a run would keep from them, so that
// tests need no login. A ticket passes through the same stages as a real one: the token is
// encoded, set into the ticket XML, escaped into the envelope, then decoded and line-broken again
// for the file. The CUIT and the source name must survive that trip, because the ticket store
// compares both with the run before it accepts the file.
std::string WsaaTime(const DateTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d-03:00", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  return buf;
}

// Works character by character, so the ampersand of an entity just written is not escaped again:
// "<a>" becomes "&lt;a&gt;". Apostrophes pass unchanged.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

constexpr const char* kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
    "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body>";
constexpr const char* kEnvelopeEnd = "</soapenv:Body></soapenv:Envelope>";

}  // namespace

std::string TestToken(const std::string& cuit) {
  std::string sso =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sso version=\"2.0\">\n"
      "    <id src=\"CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239\" "
      "dst=\"CN=wsremcarne, O=AFIP, C=AR\" unique_id=\"1417549073\" gen_time=\"1652240000\" "
      "exp_time=\"1652283200\"/>\n    <operation type=\"login\" value=\"granted\">\n"
      "        <login entity=\"33693450239\" service=\"wsremcarne\" uid=\"SERIALNUMBER=CUIT " +
      cuit +
      ", CN=alias\" authmethod=\"cms\" regmethod=\"22\">\n            <relations>\n"
      "                <relation key=\"" +
      cuit +
      "\" reltype=\"4\"/>\n            </relations>\n        </login>\n    </operation>\n"
      "</sso>\n";
  // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock also writes
  // a final NUL, hence the extra byte: 4 input bytes need 4 * 2 + 1 = 9. Its return value leaves
  // the NUL out, so the resize below cuts it off.
  std::string out(4 * ((sso.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(sso.data()),
                          static_cast<int>(sso.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// The token and sign go in as given and are escaped once, together with the whole ticket. The
// expiration is printed with a fixed -03:00 and not converted, so it must already be in that zone;
// one of 20:00 gives a generation time of 08:00 the same day.
std::string WsaaTicketAnswer(const std::string& cuit, const DateTime& expiration,
                             const std::string& token, const std::string& sign) {
  std::string ticket =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<loginTicketResponse version=\"1.0\">\n    <header>\n"
      "        <source>CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239</source>\n"
      "        <destination>SERIALNUMBER=CUIT " +
      cuit + ", CN=alias</destination>\n        <uniqueId>604881742</uniqueId>\n" +
      "        <generationTime>" + WsaaTime(AddSeconds(expiration, -12 * 3600)) +
      "</generationTime>\n        <expirationTime>" + WsaaTime(expiration) +
      "</expirationTime>\n    </header>\n    <credentials>\n        <token>" + token +
      "</token>\n        <sign>" + sign + "</sign>\n    </credentials>\n</loginTicketResponse>\n";
  return std::string(kEnvelopeStart) +
         "<loginCmsResponse xmlns=\"https://wsaahomo.afip.gov.ar/ws/services/LoginCms\">"
         "<loginCmsReturn>" +
         Escape(ticket) + "</loginCmsReturn></loginCmsResponse>" + kEnvelopeEnd;
}

// Both arguments are inserted without escaping, so they must already be valid XML text. The
// faultcode element declares the ns1 prefix that the default code uses.
std::string WsaaFaultAnswer(const std::string& faultstring, const std::string& faultcode) {
  return std::string(kEnvelopeStart) +
         "<soapenv:Fault><faultcode xmlns:ns1=\"http://xml.apache.org/axis/\">" + faultcode +
         "</faultcode><faultstring>" + faultstring +
         "</faultstring><detail><ns2:exceptionName xmlns:ns2=\"http://xml.apache.org/axis/\">"
         "gov.afip.desein.dvadac.sua.view.wsaa.LoginFault</ns2:exceptionName>"
         "<ns3:hostname xmlns:ns3=\"http://xml.apache.org/axis/\">wsaaext0.homo.afip.gov.ar"
         "</ns3:hostname></detail></soapenv:Fault>" +
         kEnvelopeEnd;
}

std::string StoredTicketText(const std::string& http_body) {
  return BreakTags(DecodeEntities(http_body));
}

std::string WriteTestTicket(Env* env, const std::string& path_out, const std::string& cuit,
                            const std::string& server_type, const DateTime& expiration) {
  std::string file = TicketFileName(path_out, cuit, server_type);
  std::string text = StoredTicketText(WsaaTicketAnswer(cuit, expiration, TestToken(cuit)));
  // Production's WSAA signs as "CN=wsaa".
  const size_t testing = text.find("CN=wsaahomo,");
  // Only the first 11 characters of the match are replaced, so the comma stays: "CN=wsaahomo,
  // O=AFIP" becomes "CN=wsaa, O=AFIP". The match is the ticket's source, since the copy inside the
  // token is hidden by base64. Without this the ticket store would take the ticket for one of the
  // other mode.
  if (server_type == "P" && testing != std::string::npos) text.replace(testing, 11, "CN=wsaa");
  // Owner-only, because the ticket store does not use a ticket file that other users can modify.
  WriteWhole(env, file, text, 0600);
  return file;
}

}  // namespace vexorec
