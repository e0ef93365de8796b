// SPDX-License-Identifier: Apache-2.0
#include "stock_client.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pkcs12.h>

#include <ctime>

#include "clock.h"
#include "state.h"
#include "xml.h"

namespace afipsim {

namespace {

// Plays the client's side of a login and of the requests that follow it. The text from MakeTra is
// signed by SignCms, wrapped by LoginEnvelope and sent by HttpPost; FirstText or AllTexts then
// pick values out of the reply, and a Ticket goes into RecEnvelope for later calls. HttpPost and
// HttpGet each make a new curl handle and leave its use and release to Perform. The envelope
// builders join their arguments unescaped, so callers pass text that is already valid inside XML.
size_t Collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// Takes ownership of curl and headers and frees both, so a handle serves one request. A transport
// failure shows only in curl_code; status stays 0 when no response arrived.
HttpReply Perform(CURL* curl, const std::string& url, const std::string& ca_file,
                  curl_slist* headers) {
  HttpReply reply;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // With an empty ca_file libcurl keeps its default CA store.
  if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  // Keeps libcurl from using signals for timeouts, which matters in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  reply.curl_code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  // type points into memory of the handle and is null without a Content-Type header, so it is
  // copied before the cleanup below.
  if (type) reply.content_type = type;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

// Visits siblings in the loop and children by recursion, parent first, which gives document order.
// The inside of a match is searched too, so nested elements of the same name each add an entry.
void Walk(xmlNode* node, const std::string& name, std::vector<std::string>* out) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (LocalName(n) == name) out->push_back(Text(n));
    Walk(n->children, name, out);
  }
}

}  // namespace

HttpReply HttpPost(const std::string& url, const std::string& body, const char* soap_action,
                   const std::string& ca_file, const std::vector<std::string>& extra_headers) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const std::string& h : extra_headers) headers = curl_slist_append(headers, h.c_str());
  if (soap_action)
    headers = curl_slist_append(headers, (std::string("SOAPAction: ") + soap_action).c_str());
  headers = curl_slist_append(headers, "Content-Type: text/xml;charset=UTF-8");
  // libcurl keeps this pointer without copying, so body has to stay alive until Perform returns.
  // The explicit size below lets the body hold zero bytes.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  return Perform(curl, url, ca_file, headers);
}

HttpReply HttpGet(const std::string& url, const std::string& ca_file) {
  return Perform(curl_easy_init(), url, ca_file, nullptr);
}

std::vector<std::string> AllTexts(const std::string& xml, const std::string& local_name) {
  std::vector<std::string> out;
  XmlDocPtr doc = ParseXml(xml);
  // Text that does not parse gives an empty list, the same as no match.
  if (doc) Walk(xmlDocGetRootElement(doc.get()), local_name, &out);
  return out;
}

// An absent element and an empty one both give "".
std::string FirstText(const std::string& xml, const std::string& local_name) {
  auto all = AllTexts(xml, local_name);
  return all.empty() ? "" : all[0];
}

std::optional<Identity> LoadPkcs12(const std::string& path, const std::string& password) {
  std::string der;
  if (!ReadFile(path, &der)) return std::nullopt;
  // The BIO reads der in place, so der must outlive it.
  BIO* bio = BIO_new_mem_buf(der.data(), static_cast<int>(der.size()));
  PKCS12* p12 = d2i_PKCS12_bio(bio, nullptr);
  BIO_free(bio);
  if (p12 == nullptr) return std::nullopt;
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* ca = nullptr;
  bool ok = PKCS12_parse(p12, password.c_str(), &key, &cert, &ca) == 1;
  PKCS12_free(p12);
  // Further certificates in the file are dropped; the key and its certificate pass to the returned
  // Identity.
  sk_X509_pop_free(ca, X509_free);
  if (!ok) return std::nullopt;
  return Identity{X509Ptr(cert), EvpPkeyPtr(key)};
}

// The uniqueId is fixed, so equal arguments give identical text.
std::string MakeTra(const std::string& generation, const std::string& expiration,
                    const std::string& service, const std::string& destination) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<loginTicketRequest version=\"1.0\">\r\n"
         "  <header>\r\n    <destination>" +
         destination + "</destination>\r\n    <uniqueId>1417549073</uniqueId>\r\n" +
         "    <generationTime>" + generation + "</generationTime>\r\n    <expirationTime>" +
         expiration + "</expirationTime>\r\n  </header>\r\n  <service>" + service +
         "</service>\r\n</loginTicketRequest>\r\n";
}

// Date, "T" and time take 10 + 1 + 8 = 19 characters; what follows the seconds is cut off.
std::string LocalXsTime(int64_t ms) { return FormatArgentinaTimestamp(ms).substr(0, 19); }

std::string SignCms(const std::string& content, const Identity& id, unsigned extra_flags) {
  BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  // CMS_BINARY signs the bytes as they are, without line end conversion. CMS_PARTIAL holds back
  // the signature so that a signer with a chosen digest can be added first; CMS_final then
  // completes it.
  unsigned flags = CMS_BINARY | CMS_PARTIAL | extra_flags;
  CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
  CMS_add1_signer(cms, id.cert.get(), id.key.get(), EVP_sha1(), flags);
  CMS_final(cms, in, nullptr, flags);
  BIO* out = BIO_new(BIO_s_mem());
  i2d_CMS_bio(out, cms);
  char* data = nullptr;
  long len = BIO_get_mem_data(out, &data);
  std::string der(data, static_cast<size_t>(len));
  BIO_free(out);
  BIO_free(in);
  CMS_ContentInfo_free(cms);
  return Base64Encode(der);
}

// Base64 has no characters special to XML, so the message needs no escaping.
std::string LoginEnvelope(const std::string& cms_base64) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n<soap:Body>\r\n"
         "    <loginCms xmlns=\"http://wsaa.view.sua.dvadac.desein.afip.gov\">\r\n    <in0>" +
         cms_base64 + "</in0>\r\n    </loginCms>\r\n</soap:Body>\r\n</soap:Envelope>\r\n";
}

// The op "x" gives the element rem:xRequest. Only this element has the rem prefix; body follows
// authRequest as ready XML.
std::string RecEnvelope(const std::string& op, const Ticket& t, const std::string& cuit,
                        const std::string& body) {
  return "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:rem=\"http://ar.gob.afip.wsremcarne/RemCarneService/\">\r\n"
         "   <soapenv:Header/>\r\n   <soapenv:Body>\r\n      <rem:" +
         op + "Request>\r\n         <authRequest>\r\n            <token>" + t.token +
         "</token>\r\n            <sign>" + t.sign + "</sign>\r\n            <cuitRepresentada>" +
         cuit + "</cuitRepresentada>\r\n         </authRequest>\r\n" + body + "      </rem:" + op +
         "Request>\r\n   </soapenv:Body>\r\n</soapenv:Envelope>\r\n";
}

}  // namespace afipsim
