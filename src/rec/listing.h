// SPDX-License-Identifier: Apache-2.0
// The issuer listing: the waybills emitted from a point of emission within
// a range of dates, read page by page.
#ifndef VEXOREC_REC_LISTING_H_
#define VEXOREC_REC_LISTING_H_

#include <functional>
#include <string>

#include "core/settings.h"
#include "rec/operations.h"

#include "soap/xml_pairs.h"

namespace vexorec {

// The highest page the listing asks for: page numbers are short integers
// in the service's requests.
inline constexpr long kLastListingPage = 32767;

// The page to ask for after page `requested`, or 0 when the listing ends.
// It goes on only when `more` (HAYMAS) is exactly "S": then the page after
// the number the answer gives (NROPAGINA: its leading digits), or after
// `requested` when the answer gives no number. A next page that is not
// beyond `requested` (the answer would lead back over pages already
// written) or beyond kLastListingPage ends the listing, so a listing always
// ends.
long NextListingPage(const std::string& more, const std::string& page_number, long requested);

// The result lines of one answered page, each ended with CR LF: one per
// CUITEMISOR pair after the first REMITOSCONSULTA pair, made of that pair
// and the record's fields after it, taken by name (CUIT, code, voucher type,
// point of emission, number, state, request id, date, in the line's order),
// then `more` and `page_number`, each field through FieldValue. A field the
// record lacks (the number of a waybill not yet emitted, a record cut short
// by the end of the answer) is empty in its place. No lines when there is no
// REMITOSCONSULTA pair.
std::string ListingLines(const ResponsePairs& pairs, const std::string& more,
                         const std::string& page_number);

// A listing operation: page 1, 2, ... of `operation` with the request body
// `body(page)`, each page a whole exchange, its lines appended to the result
// file, until NextListingPage ends it. An answer without the listing's
// answer element ends it with a box unless silent. The record is {false}
// when page 1 failed, else empty.
Outcome RunListing(RunContext& run, const std::string& operation,
                   const std::function<std::string(long page)>& body);

}  // namespace vexorec

#endif  // VEXOREC_REC_LISTING_H_
