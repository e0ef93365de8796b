// SPDX-License-Identifier: Apache-2.0
// A stock SOAP client of the simulator, for its tests and benchmarks:
// HTTPS with libcurl, CMS signing of login ticket requests, and request
// envelopes written the way the client writes them.
#ifndef AFIPSIM_STOCK_CLIENT_H_
#define AFIPSIM_STOCK_CLIENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pki.h"

namespace afipsim {

struct HttpReply {
  int curl_code = 0;  // 0 when the exchange completed
  long status = 0;
  std::string content_type;
  std::string headers;  // the header lines as received, CR LF included
  std::string body;
};

// POSTs body; soap_action null sends no SOAPAction header. extra_headers
// are further "Name: value" lines.
HttpReply HttpPost(const std::string& url, const std::string& body, const char* soap_action,
                   const std::string& ca_file, const std::vector<std::string>& extra_headers = {});
HttpReply HttpGet(const std::string& url, const std::string& ca_file);

// The text of the first element with the given local name, "" when none.
std::string FirstText(const std::string& xml, const std::string& local_name);
// The texts of every element with the given local name, in document order.
std::vector<std::string> AllTexts(const std::string& xml, const std::string& local_name);

// A certificate and its key.
struct Identity {
  X509Ptr cert;
  EvpPkeyPtr key;
};

// Reads a PKCS#12 file.
std::optional<Identity> LoadPkcs12(const std::string& path, const std::string& password);

// A login ticket request like the client's; times as written in it.
std::string MakeTra(
    const std::string& generation, const std::string& expiration,
    const std::string& service = "wsremcarne",
    const std::string& destination = "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239");
// "YYYY-MM-DDThh:mm:ss" of epoch milliseconds without a zone designator,
// as a client in Argentina writes it (the time of the client's clock).
std::string LocalXsTime(int64_t ms);

// Base64 of the DER CMS signed-data of content, signed with SHA-1 and the
// content attached; extra_flags may add CMS_NOCERTS.
std::string SignCms(const std::string& content, const Identity& id, unsigned extra_flags = 0);
std::string LoginEnvelope(const std::string& cms_base64);

struct Ticket {
  std::string token, sign;
};

// The REC request of op framed as the client frames it.
std::string RecEnvelope(const std::string& op, const Ticket& t, const std::string& cuit,
                        const std::string& body);

}  // namespace afipsim

#endif  // AFIPSIM_STOCK_CLIENT_H_
