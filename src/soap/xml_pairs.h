// SPDX-License-Identifier: Apache-2.0
// Flattening of an XML answer into response pairs {NAME, value}: the walk,
// the naming and the value rule shared by the access-ticket reader and the
// REC response reader, which differ only in the names they keep.
#ifndef VEXOREC_SOAP_XML_PAIRS_H_
#define VEXOREC_SOAP_XML_PAIRS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings.h"

namespace vexorec {

using ResponsePair = std::pair<std::string, std::string>;
using ResponsePairs = std::vector<ResponsePair>;

// Every named node of the text in document order (an element before its
// children), read in one pass without building a tree (the pairs are all
// it keeps): the name as written, upper-cased and trimmed (the XML
// declaration gives "XML"), and its value by ValueRule. What the parser read
// before an error is walked like a whole document; `well_formed`, when
// given, tells whether the whole text parsed (an empty text, one without an
// element, or one cut off inside an element does not). With `keep`, only
// the pairs whose NAME it accepts are listed (the others cost nothing
// beyond the parse).
using PairNameFilter = bool (*)(std::string_view name);
ResponsePairs WalkXml(const std::string& text, bool* well_formed = nullptr,
                      PairNameFilter keep = nullptr);

// The value of a node's text: leading blanks, tabs, CR and LF and trailing
// blanks removed, then the date rule (5th and 8th characters "-": 10
// characters YYYY-MM-DD become DD/MM/YYYY; longer values become characters
// 1-10, a blank and characters 12-23), then trimmed once more.
std::string ValueRule(std::string_view text);

// Deletes "valores.txt" in the working folder and, in debug mode, writes
// it anew (mode 0600: a ticket's pairs hold token and sign) with one line
// per pair: NAME padded to 40, "  ----->   ", value, CR LF.
void DumpPairs(RunContext& run, const ResponsePairs& pairs);

// Index (0-based) of the first pair whose NAME equals `name`, or npos.
size_t FindExact(const ResponsePairs& pairs, std::string_view name);
// Index of the first pair whose NAME begins with `name`, or npos.
size_t FindByName(const ResponsePairs& pairs, std::string_view name);

// Exact look-up: the value of the first pair whose NAME equals `name`.
// Look-up by name: the first whose NAME begins with `name`. "" when none;
// `found` (optional) tells whether a pair exists.
std::string LookupExact(const ResponsePairs& pairs, std::string_view name, bool* found = nullptr);
std::string LookupByName(const ResponsePairs& pairs, std::string_view name, bool* found = nullptr);

}  // namespace vexorec

#endif  // VEXOREC_SOAP_XML_PAIRS_H_
