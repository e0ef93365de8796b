// SPDX-License-Identifier: Apache-2.0
// Validation of requests against the service's schema, told the way AFIP's
// Java service tells it: the codes and English texts of the Xerces-J
// validator, each text with its leading blank, in document order; a value
// that breaks a facet gives the facet's entry followed by cvc-type.3.1.3 for
// its element, and a parent whose children go wrong gets one content entry
// (cvc-complex-type.2.4.a, .b or .d) after which its later children are not
// looked at, as Xerces-J does.
//
// The schema is read into a model of what the service's schema uses: global
// elements; named and anonymous complex types whose content is one sequence
// of element particles; simple types that restrict a built-in type (string,
// long, int, short, decimal, date) with facets. A schema that uses anything
// else is refused, so that no construct is silently ignored.
#ifndef AFIPSIM_XERCES_SCHEMA_H_
#define AFIPSIM_XERCES_SCHEMA_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml.h"

namespace afipsim {

class XercesSchema {
 public:
  // Reads the schema text. Null with *error set when the text is not a
  // schema or uses a construct the model lacks.
  static std::unique_ptr<XercesSchema> FromText(std::string_view xsd, std::string* error);
  ~XercesSchema();

  // The violations of element (a global element of the schema) and its
  // subtree, empty when it is valid.
  std::vector<SchemaError> Validate(const xmlNode* element) const;

  struct Model;

 private:
  explicit XercesSchema(std::unique_ptr<Model> model);
  std::unique_ptr<Model> model_;
};

}  // namespace afipsim

#endif  // AFIPSIM_XERCES_SCHEMA_H_
