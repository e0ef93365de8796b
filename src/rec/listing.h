// The issuer listing: the waybills emitted from a point of emission within
// a range of dates, read page by page.
#ifndef VEXOREC_REC_LISTING_H_
#define VEXOREC_REC_LISTING_H_

#include <string>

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

}  // namespace vexorec

#endif  // VEXOREC_REC_LISTING_H_
