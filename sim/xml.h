// SPDX-License-Identifier: Apache-2.0
// XML helpers of the simulator: a one-line writer for answers, a libxml2
// reader for requests, and XML Schema validation with Xerces-style codes.
#ifndef AFIPSIM_XML_H_
#define AFIPSIM_XML_H_

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace afipsim {

// The text without blanks, tabs, CR and LF at both ends.
std::string TrimWhitespace(std::string_view text);

// Escapes &, <, > and " for element text and attribute values.
std::string XmlEscape(std::string_view text);
// Escapes &, < and > of element text; quotes stay, as AFIP's Java service
// writes them.
std::string XmlEscapeText(std::string_view text);

// Builds XML text on one line, the way AFIP's servers answer.
class XmlOut {
 public:
  // Writes "<name attrs>"; attrs is raw text such as xmlns:ns2="..."
  XmlOut& Open(std::string_view name, std::string_view attrs = {});
  XmlOut& Close(std::string_view name);
  // Writes <name>text</name>, the text escaped with XmlEscapeText.
  XmlOut& Leaf(std::string_view name, std::string_view text);
  // Writes the leaf only when text is not empty.
  XmlOut& LeafIf(std::string_view name, std::string_view text);
  XmlOut& Empty(std::string_view name);
  XmlOut& Raw(std::string_view text);
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

struct XmlDocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// Parses text without network access, DTD loading or entity substitution.
// Returns null and sets *error (when given) on malformed input and on a
// document with a document type declaration.
XmlDocPtr ParseXml(std::string_view text, std::string* error = nullptr);

// Local name and namespace URI of an element ("" when it has none).
std::string_view LocalName(const xmlNode* node);
std::string_view NamespaceUri(const xmlNode* node);

// Element children of node, in document order.
std::vector<xmlNode*> ChildElements(const xmlNode* node);
// First element child with the given local name (any namespace), or null.
xmlNode* Child(const xmlNode* node, std::string_view local_name);
// Text content of an element with white space trimmed at both ends.
std::string Text(const xmlNode* node);
// Text of the named child, "" when absent.
std::string ChildText(const xmlNode* node, std::string_view local_name);

struct SchemaError {
  std::string code;     // Xerces-style constraint name, e.g. "cvc-length-valid"
  std::string message;  // the validator's message, with a leading blank
};

// A compiled XML Schema; validation is safe from several threads at once.
class Schema {
 public:
  // Compiles the schema in the file (includes resolved relative to it), or
  // from text. Returns null and sets *error on failure.
  static std::unique_ptr<Schema> FromFile(const std::string& path, std::string* error);
  static std::unique_ptr<Schema> FromText(std::string_view text, std::string* error);
  ~Schema();

  // Validates the element and its subtree as a root of the schema; returns
  // every violation found, empty when valid.
  std::vector<SchemaError> Validate(xmlNode* element) const;

 private:
  explicit Schema(xmlSchemaPtr schema) : schema_(schema) {}
  xmlSchemaPtr schema_;
};

// The Xerces-style name of a libxml2 schema validity error code.
std::string SchemaErrorCode(int libxml_code);

}  // namespace afipsim

#endif  // AFIPSIM_XML_H_
