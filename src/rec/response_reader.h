// SPDX-License-Identifier: Apache-2.0
// Reading of REC answers: the flattening into response pairs that keeps only
// the service's own element names, the report of faults and service errors,
// and the scans over the pairs that the operations share.
#ifndef VEXOREC_REC_RESPONSE_READER_H_
#define VEXOREC_REC_RESPONSE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "core/settings.h"
#include "soap/xml_pairs.h"

namespace vexorec {

// True when `name` (already upper-cased) is one of the 115 element names of
// REC answers that give a pair: those of every operation the run calls
// (the history's states, the amount, the provinces among them), except a
// state's FECHA, which the history reads by itself (HistoryPairs) since
// every answer's header carries a fecha too. A prefixed name ("NS2:...")
// never is.
bool IsRecElementName(std::string_view name);

// Flattens a REC answer: every named node by WalkXml, dumped by DumpPairs
// ("valores.txt" deleted; written in debug mode, before the filter), then
// only the pairs whose NAME is a REC element name, in document order. The
// selector is compared upper-cased with "TODOS"; any other selector gives
// an empty list. A text without elements ("ERROR", "") gives no pairs.
// `well_formed`, when given, is set as WalkXml sets it.
ResponsePairs ReadRecAnswer(RunContext& run, const std::string& response,
                            const std::string& selector, bool* well_formed = nullptr);

// Reports a service error list or a SOAP fault and returns true when there
// is one (the operation then stops with its failure record). With
// ARRAYERRORESFORMATO, else ARRAYERRORES, present: every CODIGO pair
// directly followed by a DESCRIPCION pair after it, to the end of the list,
// gives a box "ERROR : code\r\ndescription" (unless silent) and the error
// line "code - description"; true even when none is found. Else a FAULTCODE
// pair gives one such box and line with the first FAULTSTRING ("" when
// absent). Else false.
bool ReportRecErrors(RunContext& run, const ResponsePairs& pairs);

// Whether ReportRecErrors would report anything for `pairs`.
bool HoldsRecErrors(const ResponsePairs& pairs);

// A code with its description, both trimmed (leading white space and
// trailing blanks).
struct CodeDescription {
  std::string code;
  std::string description;
};

// The CODIGO pair at `at` directly followed by a DESCRIPCION pair, into
// *out; false when they are not there.
bool CodeAt(const ResponsePairs& pairs, size_t at, CodeDescription* out);

// The CODIGO pairs directly followed by a DESCRIPCION pair, from index
// `first` (0-based) to the end of the list, in order. A CODIGO in the last
// position has no description and is not listed.
std::vector<CodeDescription> CodesAfter(const ResponsePairs& pairs, size_t first);

}  // namespace vexorec

#endif  // VEXOREC_REC_RESPONSE_READER_H_
