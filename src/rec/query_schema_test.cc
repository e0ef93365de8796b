// SPDX-License-Identifier: Apache-2.0
// The requests of the queries and reference tables validate against AFIP's
// schema of the service (the valid-receivers request is not part of it).
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <functional>

#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// The operation's request element out of the SOAP envelope, with the
// service namespace declared on it, checked against the schema. "" when
// valid, else what the validator said.
std::string SchemaErrors(const std::string& request) {
  const std::string open = "<soapenv:Body>\r\n";
  const size_t from = request.find(open);
  const size_t to = request.find("   </soapenv:Body>");
  if (from == std::string::npos || to == std::string::npos) return "no body";
  std::string element = request.substr(from + open.size(), to - from - open.size());
  const size_t name_end = element.find('>');
  element.insert(name_end, std::string(" xmlns:rem=\"") + kRecNamespace + "\"");

  std::string errors;
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(VEXOREC_AFIP_DIR "/RemCarneService.xsd");
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
  xmlDocPtr doc = xmlReadMemory(element.data(), static_cast<int>(element.size()), "request.xml",
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
  if (doc == nullptr) {
    errors = "not well-formed";
  } else if (xmlSchemaValidateDoc(valid, doc) != 0) {
    const xmlError* e = xmlGetLastError();
    errors = e && e->message ? e->message : "invalid";
  }
  xmlFreeDoc(doc);
  xmlSchemaFreeValidCtxt(valid);
  xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(parser);
  return errors;
}

class QuerySchemaTest : public RecTest {};

TEST_F(QuerySchemaTest, RequestsFollowTheServiceSchema) {
  run.s.params.silent = true;
  AnswerWith("");
  const std::vector<std::function<void()>> calls = {
      [&] { QueryWaybill(run, "30000123"); },
      [&] { QueryLastEmitted(run, "", "12"); },
      [&] { ListIssuerWaybills(run, "12", " ", "20240101", "20240131"); },
      [&] { ListIssuerWaybills(run, "12", "EMI", "20240101", "20240131"); },
      [&] { DumpReferenceTables(run); },
      [&] { QueryMeatTypes(run, "10"); },
      [&] { QueryDomiciles(run, "30222222223"); },
      [&] { QueryWaybillStates(run, "30000123"); },
      [&] { QueryWaybillStates(run, "", "260302360000001"); },
      [&] { QueryWaybillWithAmount(run, "30000123"); },
      [&] { QueryWaybillWithAmount(run, "", " 77 "); },
      [&] { QueryProvinces(run); },
  };
  for (const auto& call : calls) call();
  ASSERT_EQ(env.http_requests.size(), 18u);
  for (const HttpRequest& r : env.http_requests) EXPECT_EQ(SchemaErrors(r.body), "") << r.body;
}

}  // namespace
}  // namespace vexorec
