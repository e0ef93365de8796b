// SPDX-License-Identifier: Apache-2.0
// Every request built from valid input is valid for AFIP's schema: the
// element inside soapenv:Body is validated with libxml2.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <functional>
#include <string>

#include "rec/operations.h"
#include "rec/test_rec.h"

namespace vexorec {
namespace {

// Runs each operation of the service against a canned answer, takes the request it posted and
// checks it with libxml2 against RemCarneService.xsd. The two header builders supply the 17 or 24
// input fields, and the parameter list at the end pairs a case name with the call to make. One
// parameterized test prepares the run, makes the call and hands the posted text to the validating
// function, whose messages become the failure text. Nothing is shared between cases except the
// schema file, which is loaded anew for each.
InputRecord ValidHeader(const std::string& amount) {
  return {"1",   "5",           "20111111112", "20222222223", "MI",
          "3",   "20333333334", "101",         "202",         "20444444445",
          "",    "20220510",    "120",         " AB 123 CD",  "123456789012345",
          "ENV", amount};
}

// A valid header to a receiver outside the registry: no receiver CUIT,
// the seven receiver fields after the 17.
InputRecord UnregisteredHeader(const std::string& amount) {
  InputRecord header = ValidHeader(amount);
  // Index 6 is the receiver CUIT. It is blanked, not erased, so the later fields keep their
  // positions and the amount stays at index 16.
  header[6] = "";
  // The added fields take indexes 17 to 23. The ampersand in the name must reach the request
  // escaped: written bare, it would make the document unparseable and the case fail.
  header.insert(header.end(),
                {"28765432", "Juan Perez & Cia", "Calle 7", "1234 bis", "B1900", "La Plata", "1"});
  return header;
}

// Whether the element inside soapenv:Body of `request` is valid; the
// schema's messages go to `errors`.
bool BodyElementIsValid(const std::string& request, std::string* errors) {
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(VEXOREC_AFIP_DIR "/RemCarneService.xsd");
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  // The parsed schema does not depend on its parser context, so the context can go before the
  // result is checked, on the failure path too.
  xmlSchemaFreeParserCtxt(parser);
  if (!schema) {
    *errors = "schema not loaded";
    return false;
  }
  xmlDocPtr doc = xmlReadMemory(request.data(), static_cast<int>(request.size()), "request.xml",
                                nullptr, XML_PARSE_NONET);
  bool valid = false;
  xmlNodePtr element = nullptr;
  if (doc) {
    // Only the root's direct children are searched, and the name is compared without its prefix.
    // The type tests skip whitespace text nodes, which would otherwise be taken for the body's
    // content.
    for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n && !element; n = n->next) {
      if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST "Body")) {
        for (xmlNodePtr c = n->children; c; c = c->next) {
          if (c->type == XML_ELEMENT_NODE) {
            element = c;
            break;
          }
        }
      }
    }
  }
  // A request that is not well-formed leaves the document null and ends in the same message as an
  // empty Body.
  if (element) {
    xmlSchemaValidCtxtPtr ctxt = xmlSchemaNewValidCtxt(schema);
    // The error type is const-qualified in newer libxml2; let the lambda
    // take whichever the library declares.
    xmlSchemaSetValidStructuredErrors(
        ctxt,
        [](void* out, auto error) {
          // Runs once per schema violation, so the text is appended. The lambda captures nothing,
          // as a C callback requires; the string arrives through the user pointer.
          if (error && error->message) static_cast<std::string*>(out)->append(error->message);
        },
        errors);
    // The element is validated in place, where namespace prefixes declared on its ancestors still
    // resolve. Zero means valid; a positive error code and the -1 of an internal failure both
    // count as invalid.
    valid = xmlSchemaValidateOneElement(ctxt, element) == 0;
    xmlSchemaFreeValidCtxt(ctxt);
  } else {
    *errors = "no element inside soapenv:Body";
  }
  if (doc) xmlFreeDoc(doc);
  xmlSchemaFree(schema);
  return valid;
}

struct SchemaCase {
  // Becomes the last part of the test's name, so it must be unique and free of spaces and
  // punctuation.
  const char* name;
  std::function<void(RunContext&)> call;
};

class RequestSchemaTest : public RecTest, public ::testing::WithParamInterface<SchemaCase> {};

TEST_P(RequestSchemaTest, RequestValidates) {
  run.s.params.silent = true;
  // The second item leaves two fields blank, so the item lines are checked both filled in and with
  // gaps.
  run.s.input.items = {{"1.1", "123", "1000.5", "4"}, {"2", "", "", "1"}};
  AnswerWith("");
  GetParam().call(run);
  // Stops the test when the call refused its input and posted nothing. A second request fails it
  // as well, since the last one posted might then not be the operation under test.
  ASSERT_EQ(env.http_requests.size(), 1u);
  std::string errors;
  EXPECT_TRUE(BodyElementIsValid(LastPosted(), &errors)) << errors << "\n" << LastPosted();
}

const char* const kCuit = "20111111112";

// A case runs under a name such as Operations/RequestSchemaTest.RequestValidates/Emit, the last
// part coming from the lambda that closes the list.
INSTANTIATE_TEST_SUITE_P(
    Operations, RequestSchemaTest,
    ::testing::Values(
        SchemaCase{"Generate",
                   [](RunContext& run) {
                     run.s.input.headers = {ValidHeader("0")};
                     run.s.params.server_type = "P";
                     GenerateWaybill(run);
                   }},
        SchemaCase{"GenerateWithAmount",
                   [](RunContext& run) {
                     run.s.input.headers = {ValidHeader("150.50")};
                     run.s.params.server_type = "P";
                     GenerateWaybill(run);
                   }},
        SchemaCase{"GenerateOnTestingServers",
                   [](RunContext& run) {
                     // The server type keeps the fixture's value here, unlike the cases that set
                     // "P", and the amount is blank instead of "0".
                     run.s.input.headers = {ValidHeader("")};
                     GenerateWaybill(run);
                   }},
        SchemaCase{"GenerateToUnregisteredReceiver",
                   [](RunContext& run) {
                     run.s.input.headers = {UnregisteredHeader("0")};
                     run.s.params.server_type = "P";
                     GenerateWaybill(run);
                   }},
        SchemaCase{"GenerateToUnregisteredReceiverWithAmount",
                   [](RunContext& run) {
                     run.s.input.headers = {UnregisteredHeader("150.50")};
                     run.s.params.server_type = "P";
                     GenerateWaybill(run);
                   }},
        SchemaCase{"GenerateToUnregisteredReceiverOnTestingServers",
                   [](RunContext& run) {
                     run.s.input.headers = {UnregisteredHeader("")};
                     GenerateWaybill(run);
                   }},
        SchemaCase{"Emit", [](RunContext& run) { EmitWaybill(run, "123", {}); }},
        SchemaCase{"EmitWithTrip",
                   [](RunContext& run) { EmitWaybill(run, "123", {ValidHeader("")}); }},
        SchemaCase{"Authorize", [](RunContext& run) { AuthorizeWaybill(run, "A", "123"); }},
        SchemaCase{"Deny", [](RunContext& run) { AuthorizeWaybill(run, "D", "123"); }},
        SchemaCase{"Receive", [](RunContext& run) { RegisterReception(run, "ACE", "123", "4"); }},
        SchemaCase{"Cancel", [](RunContext& run) { CancelWaybill(run, "123"); }},
        SchemaCase{"ModifyTrip",
                   [](RunContext& run) { ModifyTrip(run, "123", {ValidHeader("")}); }},
        SchemaCase{"ReportContingency",
                   [](RunContext& run) {
                     // The observation is no argument of the call, so its file has to be in the
                     // input folder beforehand. The next case writes none and covers the request
                     // without it.
                     run.env->WriteFile(run.s.paths.input_folder + "vexocont.txt",
                                        "Robo en ruta 5\r\nsegunda linea\r\n");
                     ReportContingency(run, "123", "5");
                   }},
        SchemaCase{"ReportContingencyWithoutObservation",
                   [](RunContext& run) { ReportContingency(run, "123", "4"); }},
        SchemaCase{"ReceiverListing",
                   [](RunContext& run) {
                     ListReceiverWaybills(run, "acp", "20220101", "20220131", "20333333334");
                   }},
        SchemaCase{"ReceiverListingDefaults",
                   [](RunContext& run) { ListReceiverWaybills(run, "", "", "", ""); }},
        SchemaCase{"AuthorizerListing",
                   [](RunContext& run) {
                     // Both dates travel in one argument joined by a hyphen, whereas the receiver
                     // listing takes them separately.
                     ListAuthorizerWaybills(run, "DEP", "AU", "20220101-20220131", "20333333334");
                   }},
        SchemaCase{"AuthorizerListingDefaults",
                   [](RunContext& run) { ListAuthorizerWaybills(run, "", "", "", ""); }}),
    [](const ::testing::TestParamInfo<SchemaCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vexorec
