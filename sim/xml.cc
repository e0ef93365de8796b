// SPDX-License-Identifier: Apache-2.0
#include "xml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>

namespace afipsim {

namespace {

// Wraps libxml2 for parsing text into a document, reading names and text from nodes, and
// validating a subtree against a compiled schema, and adds a small writer that builds XML as a
// string. Parsing and schema compilation first run a one-time initialisation, which call_once
// performs once even when several threads arrive together. Node pointers and string views handed
// out refer into the parsed document, so it must outlive them. Schema owns a compiled schema, and
// its Validate collects libxml2's error callbacks into a list, naming each code through
// SchemaErrorCode. Parse and compile failures come back as null with an optional error text.
void InitLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// Carries the result list through libxml2's untyped user pointer. It does not own the list; both
// live on the stack of Schema::Validate for the length of one validation.
struct ErrorSink {
  std::vector<SchemaError>* errors;
};

void CollectError(void* user, xmlErrorPtr err) {
  auto* sink = static_cast<ErrorSink*>(user);
  // Warnings are dropped, so they cannot make a valid element look invalid to callers that test
  // for an empty list.
  if (err == nullptr || err->level < XML_ERR_ERROR) return;
  std::string message = err->message ? TrimWhitespace(err->message) : std::string();
  // libxml2 ends its messages with a newline, which the trimming removes; the leading blank is
  // then added so that code, colon and message join into readable text.
  sink->errors->push_back({SchemaErrorCode(err->code), " " + message});
}

// Swallows the details of schema compilation, which libxml2 might otherwise print; the callers
// report one fixed message instead.
void IgnoreError(void*, xmlErrorPtr) {}

}  // namespace

std::string TrimWhitespace(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  // Empty or all-blank input has no first character to keep; without this return, substr would be
  // given npos and throw.
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  // For " a b " b is 1 and e is 3, so three characters are kept and the inner blank survives.
  return std::string(s.substr(b, e - b + 1));
}

namespace {

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again. Apostrophes pass unchanged, so an escaped attribute value has to stand between double
// quotes.
std::string Escape(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += quotes ? "&quot;" : "\"";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// Also escapes double quotes, as needed inside a double-quoted attribute value.
std::string XmlEscape(std::string_view text) { return Escape(text, true); }

// Leaves double quotes as they are, since they need no escaping in element content.
std::string XmlEscapeText(std::string_view text) { return Escape(text, false); }

// Name and attrs are written as given, so attribute values must already be escaped. Returning the
// writer itself lets calls be chained.
XmlOut& XmlOut::Open(std::string_view name, std::string_view attrs) {
  out_ += '<';
  out_ += name;
  if (!attrs.empty()) {
    out_ += ' ';
    out_ += attrs;
  }
  out_ += '>';
  return *this;
}

// No record of open elements is kept, so the caller has to close them in the right order and with
// the same name.
XmlOut& XmlOut::Close(std::string_view name) {
  out_ += "</";
  out_ += name;
  out_ += '>';
  return *this;
}

XmlOut& XmlOut::Leaf(std::string_view name, std::string_view text) {
  Open(name);
  out_ += XmlEscapeText(text);
  return Close(name);
}

// Leaves the whole element out when text is empty. Text made only of blanks is not empty and is
// still written.
XmlOut& XmlOut::LeafIf(std::string_view name, std::string_view text) {
  if (!text.empty()) Leaf(name, text);
  return *this;
}

XmlOut& XmlOut::Empty(std::string_view name) {
  out_ += '<';
  out_ += name;
  out_ += "/>";
  return *this;
}

// Nothing is escaped here, so text must already be well-formed markup or escaped content.
XmlOut& XmlOut::Raw(std::string_view text) {
  out_ += text;
  return *this;
}

// Returns null on failure and writes the reason if error is given. On success *error is left
// untouched, so callers should test the result, not the string.
XmlDocPtr ParseXml(std::string_view text, std::string* error) {
  InitLibxml();
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  // NONET forbids fetching anything over the network; the other two options stop libxml2 from
  // printing problems, which are read from the context below instead.
  xmlDocPtr doc =
      xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr && error != nullptr) {
    // The last error belongs to the context, so its message has to be copied before the context is
    // freed.
    xmlErrorPtr err = xmlCtxtGetLastError(ctxt);
    *error = err && err->message ? TrimWhitespace(err->message) : "not well-formed XML";
  }
  xmlFreeParserCtxt(ctxt);
  // SOAP messages carry no document type declaration; refusing one keeps
  // entity definitions (and their expansion) out of every request.
  if (doc != nullptr && doc->intSubset != nullptr) {
    xmlFreeDoc(doc);
    if (error) *error = "a document type declaration is not allowed";
    return nullptr;
  }
  // The document does not depend on the freed context. After a failed parse doc is null, and so is
  // the result.
  return XmlDocPtr(doc);
}

// libxml2 keeps an element's prefix apart from its name, so ns1:autorizarRemitoRequest gives
// "autorizarRemitoRequest". The view points into the node and lasts no longer than it does.
std::string_view LocalName(const xmlNode* node) {
  return node && node->name ? reinterpret_cast<const char*>(node->name) : "";
}

// A missing node and a node without a namespace both give an empty view.
std::string_view NamespaceUri(const xmlNode* node) {
  if (node == nullptr || node->ns == nullptr || node->ns->href == nullptr) return "";
  return reinterpret_cast<const char*>(node->ns->href);
}

// Looks at direct children only and skips text, comments and other non-element nodes, in document
// order.
std::vector<xmlNode*> ChildElements(const xmlNode* node) {
  std::vector<xmlNode*> out;
  if (node == nullptr) return out;
  for (xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) out.push_back(c);
  }
  return out;
}

// The first match wins when a name is repeated, and the namespace is not compared. ChildElements
// is the way to reach the repeats.
xmlNode* Child(const xmlNode* node, std::string_view local_name) {
  if (node == nullptr) return nullptr;
  for (xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (c->type == XML_ELEMENT_NODE && LocalName(c) == local_name) return c;
  }
  return nullptr;
}

// The content includes the text of all descendants, joined and then trimmed at the ends. A null
// node and an empty element both give an empty string.
std::string Text(const xmlNode* node) {
  if (node == nullptr) return {};
  xmlChar* content = xmlNodeGetContent(node);
  if (content == nullptr) return {};
  std::string out = TrimWhitespace(reinterpret_cast<const char*>(content));
  // xmlNodeGetContent returns a fresh copy that the caller must release with xmlFree.
  xmlFree(content);
  return out;
}

// A missing child needs no check here, since Child returns null and Text turns that into an empty
// string.
std::string ChildText(const xmlNode* node, std::string_view local_name) {
  return Text(Child(node, local_name));
}

std::unique_ptr<Schema> Schema::FromFile(const std::string& path, std::string* error) {
  InitLibxml();
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewParserCtxt(path.c_str());
  xmlSchemaSetParserStructuredErrors(pctxt, IgnoreError, nullptr);
  xmlSchemaPtr schema = pctxt ? xmlSchemaParse(pctxt) : nullptr;
  // The compiled schema stands on its own, so the parser context can go whether or not compilation
  // succeeded.
  if (pctxt) xmlSchemaFreeParserCtxt(pctxt);
  if (schema == nullptr) {
    if (error) *error = "cannot compile schema " + path;
    return nullptr;
  }
  return std::unique_ptr<Schema>(new Schema(schema));
}

// The length is passed along, so text needs no terminating zero. It is read during this call and
// need not be kept afterwards.
std::unique_ptr<Schema> Schema::FromText(std::string_view text, std::string* error) {
  InitLibxml();
  xmlSchemaParserCtxtPtr pctxt =
      xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  xmlSchemaSetParserStructuredErrors(pctxt, IgnoreError, nullptr);
  xmlSchemaPtr schema = pctxt ? xmlSchemaParse(pctxt) : nullptr;
  if (pctxt) xmlSchemaFreeParserCtxt(pctxt);
  if (schema == nullptr) {
    if (error) *error = "cannot compile schema text";
    return nullptr;
  }
  return std::unique_ptr<Schema>(new Schema(schema));
}

Schema::~Schema() { xmlSchemaFree(schema_); }

// An empty result means valid, so every failure has to leave at least one entry. A new validation
// context for each call keeps errors of one run out of the next.
std::vector<SchemaError> Schema::Validate(xmlNode* element) const {
  std::vector<SchemaError> errors;
  ErrorSink sink{&errors};
  xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema_);
  if (vctxt == nullptr) {
    // Without a context nothing was checked, and returning an empty list would pass the element
    // off as valid.
    errors.push_back({"cvc-elt.1", " validator unavailable"});
    return errors;
  }
  xmlSchemaSetValidStructuredErrors(vctxt, CollectError, &sink);
  // Validates the given element and its subtree rather than the whole document, so a part of a
  // larger message can be checked.
  int rc = xmlSchemaValidateOneElement(vctxt, element);
  xmlSchemaFreeValidCtxt(vctxt);
  // A nonzero result can come without any reported error, for instance on an internal failure;
  // this entry keeps such a result from reading as valid.
  if (rc != 0 && errors.empty()) errors.push_back({"cvc-elt.1", " The element is not valid."});
  return errors;
}

// Maps libxml2's numeric codes to the names of the schema rules. Two codes share
// "cvc-complex-type.2.4", so a name does not lead back to a single number.
std::string SchemaErrorCode(int code) {
  struct Entry {
    int code;
    const char* name;
  };
  static const Entry kNames[] = {
      {XML_SCHEMAV_NOROOT, "cvc-elt.1"},
      {XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1, "cvc-datatype-valid.1.2.1"},
      {XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_2, "cvc-datatype-valid.1.2.2"},
      {XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_3, "cvc-datatype-valid.1.2.3"},
      {XML_SCHEMAV_CVC_TYPE_3_1_1, "cvc-type.3.1.1"},
      {XML_SCHEMAV_CVC_TYPE_3_1_2, "cvc-type.3.1.2"},
      {XML_SCHEMAV_CVC_FACET_VALID, "cvc-facet-valid"},
      {XML_SCHEMAV_CVC_LENGTH_VALID, "cvc-length-valid"},
      {XML_SCHEMAV_CVC_MINLENGTH_VALID, "cvc-minLength-valid"},
      {XML_SCHEMAV_CVC_MAXLENGTH_VALID, "cvc-maxLength-valid"},
      {XML_SCHEMAV_CVC_MININCLUSIVE_VALID, "cvc-minInclusive-valid"},
      {XML_SCHEMAV_CVC_MAXINCLUSIVE_VALID, "cvc-maxInclusive-valid"},
      {XML_SCHEMAV_CVC_MINEXCLUSIVE_VALID, "cvc-minExclusive-valid"},
      {XML_SCHEMAV_CVC_MAXEXCLUSIVE_VALID, "cvc-maxExclusive-valid"},
      {XML_SCHEMAV_CVC_TOTALDIGITS_VALID, "cvc-totalDigits-valid"},
      {XML_SCHEMAV_CVC_FRACTIONDIGITS_VALID, "cvc-fractionDigits-valid"},
      {XML_SCHEMAV_CVC_PATTERN_VALID, "cvc-pattern-valid"},
      {XML_SCHEMAV_CVC_ENUMERATION_VALID, "cvc-enumeration-valid"},
      {XML_SCHEMAV_CVC_COMPLEX_TYPE_2_1, "cvc-complex-type.2.1"},
      {XML_SCHEMAV_CVC_COMPLEX_TYPE_2_2, "cvc-complex-type.2.2"},
      {XML_SCHEMAV_CVC_COMPLEX_TYPE_2_3, "cvc-complex-type.2.3"},
      {XML_SCHEMAV_CVC_COMPLEX_TYPE_2_4, "cvc-complex-type.2.4"},
      {XML_SCHEMAV_CVC_ELT_1, "cvc-elt.1"},
      {XML_SCHEMAV_CVC_ELT_2, "cvc-elt.2"},
      {XML_SCHEMAV_CVC_ELT_3_1, "cvc-elt.3.1"},
      {XML_SCHEMAV_CVC_ELT_3_2_1, "cvc-elt.3.2.1"},
      {XML_SCHEMAV_CVC_ELT_3_2_2, "cvc-elt.3.2.2"},
      {XML_SCHEMAV_CVC_ELT_4_1, "cvc-elt.4.1"},
      {XML_SCHEMAV_CVC_ELT_4_2, "cvc-elt.4.2"},
      {XML_SCHEMAV_CVC_ELT_4_3, "cvc-elt.4.3"},
      {XML_SCHEMAV_CVC_ELT_5_1_1, "cvc-elt.5.1.1"},
      {XML_SCHEMAV_CVC_ELT_5_1_2, "cvc-elt.5.1.2"},
      {XML_SCHEMAV_CVC_ELT_5_2_1, "cvc-elt.5.2.1"},
      {XML_SCHEMAV_CVC_ELT_5_2_2_1, "cvc-elt.5.2.2.1"},
      {XML_SCHEMAV_CVC_ELT_5_2_2_2_1, "cvc-elt.5.2.2.2.1"},
      {XML_SCHEMAV_CVC_ELT_5_2_2_2_2, "cvc-elt.5.2.2.2.2"},
      {XML_SCHEMAV_CVC_ELT_6, "cvc-elt.6"},
      {XML_SCHEMAV_CVC_ELT_7, "cvc-elt.7"},
      {XML_SCHEMAV_CVC_ATTRIBUTE_1, "cvc-attribute.1"},
      {XML_SCHEMAV_CVC_ATTRIBUTE_2, "cvc-attribute.2"},
      {XML_SCHEMAV_CVC_ATTRIBUTE_3, "cvc-attribute.3"},
      {XML_SCHEMAV_CVC_ATTRIBUTE_4, "cvc-attribute.4"},
      {XML_SCHEMAV_CVC_COMPLEX_TYPE_3_1, "cvc-complex-type.3.1"},
      {XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_1, "cvc-complex-type.3.2.1"},
      {XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_2, "cvc-complex-type.3.2.2"},
      {XML_SCHEMAV_CVC_COMPLEX_TYPE_4, "cvc-complex-type.4"},
      {XML_SCHEMAV_CVC_COMPLEX_TYPE_5_1, "cvc-complex-type.5.1"},
      {XML_SCHEMAV_CVC_COMPLEX_TYPE_5_2, "cvc-complex-type.5.2"},
      {XML_SCHEMAV_ELEMENT_CONTENT, "cvc-complex-type.2.4"},
      {XML_SCHEMAV_CVC_COMPLEX_TYPE_1, "cvc-complex-type.1"},
      {XML_SCHEMAV_CVC_AU, "cvc-au"},
      {XML_SCHEMAV_CVC_TYPE_1, "cvc-type.1"},
      {XML_SCHEMAV_CVC_TYPE_2, "cvc-type.2"},
      {XML_SCHEMAV_CVC_IDC, "cvc-identity-constraint"},
      {XML_SCHEMAV_CVC_WILDCARD, "cvc-wildcard"},
  };
  for (const Entry& e : kNames) {
    if (e.code == code) return e.name;
  }
  // Codes outside the table are given the name of a plain datatype error, so callers get a usable
  // name for any number.
  return "cvc-datatype-valid.1.2.1";
}

}  // namespace afipsim
