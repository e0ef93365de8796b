// SPDX-License-Identifier: Apache-2.0
#include "wsaa.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/rand.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "pki.h"

namespace afipsim {

namespace {

const char kSoapEnvelopeOpen[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
    "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body>";
const char kSoapEnvelopeClose[] = "</soapenv:Body></soapenv:Envelope>";
const char kAxisNs[] = "http://xml.apache.org/axis/";
// 86,400,000 ms, the furthest a login request's generation may lie in the past and its expiration
// in the future.
constexpr int64_t kDayMs = 24LL * 3600 * 1000;
// 43,200,000 ms, the life of an issued ticket, whatever expiration the request asked for.
constexpr int64_t kTicketLifeMs = 12LL * 3600 * 1000;

// The login ticket request's schema, as WSAA publishes it in substance.
const char kTraSchema[] = R"xsd(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" elementFormDefault="qualified">
  <xs:element name="loginTicketRequest">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="header">
          <xs:complexType>
            <xs:sequence>
              <xs:element name="source" type="xs:string" minOccurs="0"/>
              <xs:element name="destination" type="xs:string" minOccurs="0"/>
              <xs:element name="uniqueId" type="xs:unsignedInt"/>
              <xs:element name="generationTime" type="xs:dateTime"/>
              <xs:element name="expirationTime" type="xs:dateTime"/>
            </xs:sequence>
          </xs:complexType>
        </xs:element>
        <xs:element name="service" type="xs:string"/>
      </xs:sequence>
      <xs:attribute name="version" type="xs:decimal" default="1.0"/>
    </xs:complexType>
  </xs:element>
</xs:schema>)xsd";

// Services WSAA knows; only those registered for a certificate are granted.
const char* const kKnownServices[] = {
    "wsremcarne", "wsremharina",     "wsremazucar",     "wsfe",
    "wsfex",      "wsmtxca",         "wsbfe",           "wsct",
    "wslpg",      "wsctg",           "wscpe",           "wscdc",
    "wsfecred",   "ws_sr_padron_a4", "ws_sr_padron_a5", "ws_sr_constancia_inscripcion"};

struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
// CMS_get1_certs returns a new stack holding its own reference to each certificate, so both the
// elements and the stack must be released.
struct X509StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

std::string Lower(std::string s) {
  // The cast matters for bytes above 127, as in UTF-8 text: std::tolower is undefined for negative
  // values, which a signed char would give.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A DN reduced to its sorted, lower-cased type=value pairs.
std::string NormalizeDn(const std::string& dn) {
  // "CN=wsaahomo, O=AFIP" and "o=afip,cn=WSAAHOMO" both become "cn=wsaahomo;o=afip;", so order,
  // case and blanks around the parts do not count. Repeated pairs are kept and make two names
  // differ.
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound includes dn.size() so that an empty name or one ending in a comma takes one more
  // turn with an empty part, which is then dropped.
  while (start <= dn.size()) {
    size_t comma = dn.find(',', start);
    std::string part = dn.substr(start, comma == std::string::npos ? comma : comma - start);
    size_t eq = part.find('=');
    if (eq != std::string::npos) {
      parts.push_back(Lower(TrimWhitespace(part.substr(0, eq))) + "=" +
                      Lower(TrimWhitespace(part.substr(eq + 1))));
    } else if (!TrimWhitespace(part).empty()) {
      // A part without an equals sign is kept, so a malformed name does not compare equal to a
      // well-formed one by losing it.
      parts.push_back(Lower(TrimWhitespace(part)));
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::sort(parts.begin(), parts.end());
  std::string out;
  for (const auto& p : parts) out += p + ";";
  return out;
}

// xmlGetProp returns an allocated copy, freed here after copying. A missing attribute and an empty
// one both come back as "".
std::string Attribute(const xmlNode* node, const char* name) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (v == nullptr) return {};
  std::string out = reinterpret_cast<const char*>(v);
  xmlFree(v);
  return out;
}

std::string FormatUtc(int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds t{std::chrono::seconds(seconds)};
  // Rounds down to the day, so the remainder is a time of day from 0 up, even for seconds before
  // 1970. 86399 gives "1970-01-01 23:59:59".
  const sys_days day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> time{t - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return buf;
}

}  // namespace

std::string WsaaDestinationDn(bool production) {
  // The spelling here may differ from what a client writes, because LoginCms normalizes both names
  // before comparing them. WsaaSourceDn goes into tickets as written.
  return production ? "cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239"
                    : "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239";
}

std::string WsaaSourceDn(bool production) {
  return production ? "CN=wsaa, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239"
                    : "CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239";
}

// Builds the answer for a refusal, always with HTTP status 500. With login_fault false the
// exceptionName detail is left out, as LoginCms asks for errors in the SOAP call itself.
SoapAnswer WsaaFault(const std::string& code, const std::string& text, const std::string& hostname,
                     bool login_fault) {
  std::string body = kSoapEnvelopeOpen;
  body += "<soapenv:Fault><faultcode";
  // Tests for the prefix at position 0 only. The namespace is declared just for codes that use it;
  // the soapenv prefix is already bound by the envelope.
  if (code.rfind("ns1:", 0) == 0) body += std::string(" xmlns:ns1=\"") + kAxisNs + "\"";
  body += ">" + XmlEscape(code) + "</faultcode><faultstring>" + XmlEscape(text) +
          "</faultstring><detail>";
  if (login_fault) {
    body += std::string("<ns2:exceptionName xmlns:ns2=\"") + kAxisNs +
            "\">gov.afip.desein.dvadac.sua.view.wsaa.LoginFault</ns2:exceptionName>";
  }
  body += std::string("<ns3:hostname xmlns:ns3=\"") + kAxisNs + "\">" + XmlEscape(hostname) +
          "</ns3:hostname></detail></soapenv:Fault>";
  body += kSoapEnvelopeClose;
  return {500, body};
}

// The request schema is compiled once here. If that yields null, LoginCms answers ns1:xml.bad to
// each request that gets as far as the schema check.
Wsaa::Wsaa(X509* ca_cert, EVP_PKEY* ticket_key, Store* store, const Clock* clock, WsaaConfig config)
    : ca_cert_(ca_cert),
      ticket_key_(ticket_key),
      store_(store),
      clock_(clock),
      config_(std::move(config)),
      tra_schema_(Schema::FromText(kTraSchema, nullptr)) {}

Wsaa::~Wsaa() = default;

SoapAnswer Wsaa::Fault(const std::string& code, const std::string& text) const {
  return WsaaFault(code, text, config_.hostname);
}

// Runs the checks in a fixed order and answers with the first that fails, so the order decides
// which fault a request with several defects gets. No ticket is recorded until all have passed and
// IssueTicket is reached.
SoapAnswer Wsaa::LoginCms(bool has_soap_action, const std::string& body) {
  if (!has_soap_action) {
    return WsaaFault("ns1:Client.NoSOAPAction", "no SOAPAction header!", config_.hostname, false);
  }
  std::string parse_error;
  XmlDocPtr envelope = ParseXml(body, &parse_error);
  if (!envelope) {
    return WsaaFault("soapenv:Server.userException",
                     "org.xml.sax.SAXParseException: " + parse_error, config_.hostname, false);
  }
  xmlNode* soap_body = Child(xmlDocGetRootElement(envelope.get()), "Body");
  std::vector<xmlNode*> calls = ChildElements(soap_body);
  // Only the first element in the Body is looked at; its local name decides, whatever its prefix.
  if (calls.empty() || LocalName(calls[0]) != "loginCms") {
    std::string name = calls.empty() ? "" : std::string(LocalName(calls[0]));
    return WsaaFault("soapenv:Client", "No such operation '" + name + "'", config_.hostname, false);
  }
  std::string in0 = ChildText(calls[0], "in0");

  // 1. base64 and CMS structure.
  auto der = Base64Decode(in0);
  if (!der) return Fault("ns1:cms.bad.base64", "No se puede decodificar el BASE64");
  // The BIO reads from the decoded bytes without copying them, so der has to outlive it.
  std::unique_ptr<BIO, BioFree> der_bio(
      BIO_new_mem_buf(der->data(), static_cast<int>(der->size())));
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_bio(der_bio.get(), nullptr));
  // The type is tested first because the other questions make sense only for signed data. Detached
  // content is refused since step 5 reads the request out of the message, and at least one signer
  // is needed because step 2 takes the one at index 0.
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
      CMS_is_detached(cms.get()) || sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) < 1) {
    return Fault("ns1:cms.bad", "El CMS no es valido");
  }

  // 2. the signer's certificate inside the message.
  std::unique_ptr<STACK_OF(X509), X509StackFree> certs(CMS_get1_certs(cms.get()));
  CMS_SignerInfo* signer_info = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
  X509* signer = nullptr;
  for (int i = 0; certs && i < sk_X509_num(certs.get()); ++i) {
    // A result of 0 means the certificate matches the signer's identifier. The pointer is borrowed
    // from certs, so that stack must live until the ticket is issued. A message signed with
    // CMS_NOCERTS carries no certificate and ends in the cert.notFound fault below.
    if (CMS_SignerInfo_cert_cmp(signer_info, sk_X509_value(certs.get(), i)) == 0) {
      signer = sk_X509_value(certs.get(), i);
      break;
    }
  }
  if (signer == nullptr) {
    return Fault("ns1:cms.cert.notFound", "No se ha encontrado certificado de firmador");
  }

  // 3. the signature over the attached content.
  std::unique_ptr<BIO, BioFree> content(BIO_new(BIO_s_mem()));
  // Checks the signature alone: the flag leaves out the certificate's chain and dates, which step
  // 4 judges so that each gets its own fault. The signed bytes land in content, and step 5 parses
  // those, so the request read is the one that was signed.
  if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, content.get(),
                 CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1) {
    return Fault("ns1:cms.sign.invalid", "Firma inv\xc3\xa1lida o algoritmo no soportado");
  }

  // 4. the certificate's validity at the simulator's clock, and its issuer.
  time_t now_t = static_cast<time_t>(clock_->NowSeconds());
  if (X509_cmp_time(X509_get0_notBefore(signer), &now_t) > 0) {
    return Fault("ns1:cms.cert.invalid",
                 "Certificado con fecha de generacion posterior a la actual");
  }
  if (X509_cmp_time(X509_get0_notAfter(signer), &now_t) < 0) {
    return Fault("ns1:cms.cert.expired", "Certificado expirado");
  }
  X509_STORE* trust = X509_STORE_new();
  X509_STORE_add_cert(trust, ca_cert_);
  X509_STORE_CTX* vctx = X509_STORE_CTX_new();
  // The certificates in the message serve only as possible links of the chain; the sole anchor is
  // ca_cert_.
  X509_STORE_CTX_init(vctx, trust, signer, certs.get());
  // OpenSSL would check the dates against the system clock, which may differ from the simulator's,
  // so that is turned off after the check above. The partial chain flag lets ca_cert_ end the
  // chain even if it is not self-signed.
  X509_STORE_CTX_set_flags(vctx, X509_V_FLAG_NO_CHECK_TIME | X509_V_FLAG_PARTIAL_CHAIN);
  bool trusted = X509_verify_cert(vctx) == 1;
  X509_STORE_CTX_free(vctx);
  X509_STORE_free(trust);
  if (!trusted)
    return Fault("ns1:cms.cert.untrusted", "Certificado no emitido por AC de confianza");

  // 5. the login ticket request itself.
  char* data = nullptr;
  // Yields a pointer into the BIO's own buffer, not a copy; the string built next takes one. Empty
  // content becomes "" and fails the parse.
  long len = BIO_get_mem_data(content.get(), &data);
  std::string tra(data ? data : "", data ? static_cast<size_t>(len) : 0);
  XmlDocPtr tra_doc = ParseXml(tra);
  xmlNode* root = tra_doc ? xmlDocGetRootElement(tra_doc.get()) : nullptr;
  // An empty result from Validate means no errors. Past this point the header, both times and the
  // service are known to be present, while source and destination remain optional.
  if (root == nullptr || !tra_schema_ || !tra_schema_->Validate(root).empty()) {
    return Fault("ns1:xml.bad", "No se ha podido interpretar el XML contra el SCHEMA");
  }
  xmlNode* header = Child(root, "header");
  xmlNode* destination = Child(header, "destination");
  // A destination that is missing or empty is accepted; only one that names another service is
  // refused.
  if (destination != nullptr && !Text(destination).empty() &&
      NormalizeDn(Text(destination)) != NormalizeDn(WsaaDestinationDn(config_.production))) {
    return Fault("ns1:xml.destination.invalid", "Destination inv\xc3\xa1lido");
  }
  int64_t now = clock_->NowMs();
  auto generation = ParseXsDateTime(ChildText(header, "generationTime"));
  // Both ends are allowed: at 12:00 today a request generated from 12:00 yesterday up to 12:00
  // today passes, and one a millisecond in the future fails.
  if (!generation || *generation > now || *generation < now - kDayMs) {
    return Fault(
        "ns1:xml.generationTime.invalid",
        "generationTime posee formato o dato inv\xc3\xa1lido (ej: en el futuro o m\xc3\xa1s "
        "de 24 horas de antig\xc3\xbc"
        "edad)");
  }
  auto expiration = ParseXsDateTime(ChildText(header, "expirationTime"));
  // A time that cannot be parsed is reported as expired as well. An expiration equal to now still
  // passes, as does one exactly 24 hours ahead.
  if (!expiration || *expiration < now) {
    return Fault("ns1:xml.expirationTime.expired", "expirationTime expir\xc3\xb3");
  }
  if (*expiration > now + kDayMs) {
    return Fault("ns1:xml.expirationTime.invalid",
                 "expirationTime posee formato o dato inv\xc3\xa1lido (ej: m\xc3\xa1s de 24 horas "
                 "en el futuro)");
  }
  std::string service = ChildText(root, "service");
  // Separates a name WSAA does not know from one the certificate may not use. With a certificate
  // registered for wsremcarne alone, "wsfe" passes here and is refused below as coe.notAuthorized.
  if (std::find(std::begin(kKnownServices), std::end(kKnownServices), service) ==
      std::end(kKnownServices)) {
    return Fault("ns1:wsn.notFound", "Servicio informado inexistente");
  }

  // 6. the registration of the certificate and the ticket reuse rule.
  auto registered = store_->FindCert(Fingerprint(signer));
  if (!registered || std::find(registered->services.begin(), registered->services.end(), service) ==
                         registered->services.end()) {
    return Fault("ns1:coe.notAuthorized", "Computador no autorizado a acceder al servicio");
  }
  // Held until the function returns, so looking for a live ticket and storing the new one in
  // IssueTicket form one step. Without it two logins at once could both find none and both get a
  // ticket.
  auto lock = store_->lock();
  // A window of 0 turns the rule off. With ten minutes, a login at 12:00 asks the store about
  // tickets since 11:50.
  if (config_.reuse_window_ms > 0 &&
      store_->HasLiveTicketSince(registered->dn, service, now - config_.reuse_window_ms, now)) {
    return Fault("ns1:coe.alreadyAuthenticated",
                 "El CEE ya posee un TA valido para el acceso al WSN solicitado");
  }
  return IssueTicket(signer, service, registered->relations);
}

// Builds the sso document, signs it, and wraps both as token and sign in the ticket response. The
// sso text carries all that Check later needs: times, service and relations.
SoapAnswer Wsaa::IssueTicket(X509* signer, const std::string& service,
                             const std::vector<std::string>& relations) {
  int64_t now = clock_->NowMs();
  // For now = 1700000000000 the expiration is 1700043200000. The token states both in seconds,
  // 1700000000 and 1700043200, while the ticket header shows them as Argentine timestamps.
  int64_t expiration = now + kTicketLifeMs;
  uint32_t unique_id = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&unique_id), sizeof unique_id);
  // Clears the top bit, so the number lies between 0 and 2147483647 and also fits a signed 32-bit
  // integer.
  unique_id &= 0x7fffffff;
  std::string dn = AfipStyleDn(X509_get_subject_name(signer));
  std::string source = WsaaSourceDn(config_.production);

  std::string sso = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  sso += "<sso version=\"2.0\">\n";
  sso += "    <id src=\"" + XmlEscape(source) + "\" dst=\"CN=" + XmlEscape(service) +
         ", O=AFIP, C=AR\" unique_id=\"" + std::to_string(unique_id) + "\" gen_time=\"" +
         std::to_string(now / 1000) + "\" exp_time=\"" + std::to_string(expiration / 1000) +
         "\"/>\n";
  sso += "    <operation type=\"login\" value=\"granted\">\n";
  sso += "        <login entity=\"33693450239\" service=\"" + XmlEscape(service) + "\" uid=\"" +
         XmlEscape(dn) + "\" authmethod=\"cms\" regmethod=\"22\">\n";
  sso += "            <relations>\n";
  // Each entry is a CUIT that Check will accept with this ticket. With no relations the ticket is
  // still issued, but Check refuses it for every CUIT.
  for (const std::string& cuit : relations) {
    sso += "                <relation key=\"" + XmlEscape(cuit) + "\" reltype=\"4\"/>\n";
  }
  sso += "            </relations>\n        </login>\n    </operation>\n</sso>\n";
  std::string token = Base64Encode(sso);
  // The signature covers the raw sso text, not its Base64 form, so Check has to decode the token
  // before verifying. The text must not change after this line.
  std::string sign = Base64Encode(SignSha256(ticket_key_, sso));

  std::string ticket = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  ticket += "<loginTicketResponse version=\"1.0\">\n    <header>\n";
  ticket += "        <source>" + XmlEscape(source) + "</source>\n";
  ticket += "        <destination>" + XmlEscape(dn) + "</destination>\n";
  ticket += "        <uniqueId>" + std::to_string(unique_id) + "</uniqueId>\n";
  ticket += "        <generationTime>" + FormatArgentinaTimestamp(now) + "</generationTime>\n";
  ticket +=
      "        <expirationTime>" + FormatArgentinaTimestamp(expiration) + "</expirationTime>\n";
  ticket += "    </header>\n    <credentials>\n";
  // Token and sign need no escaping, as the Base64 alphabet has no characters special to XML.
  ticket += "        <token>" + token + "</token>\n";
  ticket += "        <sign>" + sign + "</sign>\n";
  ticket += "    </credentials>\n</loginTicketResponse>\n";

  // Recorded for the reuse rule in LoginCms. Check does not consult the store and works from the
  // token alone.
  store_->PutTicket({unique_id, dn, service, now, expiration});

  std::string ns = config_.production ? "https://wsaa.afip.gov.ar/ws/services/LoginCms"
                                      : "https://wsaahomo.afip.gov.ar/ws/services/LoginCms";
  std::string body = kSoapEnvelopeOpen;
  // The whole ticket, with its own XML declaration, is escaped into the text of one element, so a
  // client has to parse twice: first the envelope, then the ticket.
  body += "<loginCmsResponse xmlns=\"" + ns + "\"><loginCmsReturn>" + XmlEscape(ticket) +
          "</loginCmsReturn></loginCmsResponse>";
  body += kSoapEnvelopeClose;
  return {200, body};
}

// Decides whether a token and its sign give access to the service on behalf of cuit. The first
// test that fails supplies the message; on success the message is empty.
Wsaa::Access Wsaa::Check(const std::string& token, const std::string& sign,
                         const std::string& service, const std::string& cuit) const {
  auto sso = Base64Decode(token);
  auto signature = Base64Decode(sign);
  if (!sso || !signature) {
    return {false, "ValidacionDeToken: No se pudo interpretar el token o la firma"};
  }
  // Comes before any parsing, so no field of the token is read unless the signature matches the
  // key IssueTicket signs with.
  if (!VerifySha256(ticket_key_, *sso, *signature)) {
    return {false, "ValidacionDeFirma: Firma inv\xc3\xa1lida o algoritmo no soportado"};
  }
  XmlDocPtr doc = ParseXml(*sso);
  xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  xmlNode* id = Child(root, "id");
  xmlNode* login = Child(Child(root, "operation"), "login");
  if (id == nullptr || login == nullptr) {
    return {false, "ValidacionDeToken: No se pudo interpretar el token o la firma"};
  }
  // A missing attribute reads as "" and becomes 0; an expiry of 0 then fails the date test below.
  int64_t gen = std::atoll(Attribute(id, "gen_time").c_str());
  int64_t exp = std::atoll(Attribute(id, "exp_time").c_str());
  int64_t now = clock_->NowSeconds();
  // Valid from gen up to but not including exp: a ticket running from 1700000000 to 1700043200 is
  // last accepted at 1700043199.
  if (now < gen || now >= exp) {
    return {false,
            "ValidacionDeToken: No validaron las fechas del token GenTime, ExpTime, "
            "NowUTC: " +
                std::to_string(gen) + " (" + FormatUtc(gen) + "), " + std::to_string(exp) + " (" +
                FormatUtc(exp) + "), " + std::to_string(now) + " (" + FormatUtc(now) + ")"};
  }
  if (Attribute(login, "service") != service) {
    return {false, "ValidacionDeToken: El token no fue emitido para el servicio " + service};
  }
  for (xmlNode* rel : ChildElements(Child(login, "relations"))) {
    // The CUIT is compared as text, so it has to be written exactly as in the registered
    // relations.
    if (Attribute(rel, "key") == cuit) return {true, ""};
  }
  return {false, "ValidacionDeToken: No aparecio CUIT en lista de relaciones: " + cuit};
}

}  // namespace afipsim
