// SPDX-License-Identifier: Apache-2.0
// The access-ticket reader: WSAA's stored answer as response pairs.
#ifndef VEXOREC_WSAA_TICKET_XML_H_
#define VEXOREC_WSAA_TICKET_XML_H_

#include <string>

#include "soap/xml_pairs.h"

namespace vexorec {

// Flattens `xml` with WalkXml (document order, names as written and
// upper-cased, ValueRule values), renews "valores.txt" with DumpPairs (the
// whole document, debug mode only) and keeps, for kind "TA" (in any case),
// the pairs named FAULTCODE, FAULTSTRING, GENERATIONTIME, EXPIRATIONTIME,
// DESTINATION, TOKEN and SIGN, in order, duplicates included. Any other kind
// yields no pairs. Reports nothing; text that is not XML yields none.
ResponsePairs ReadTicketXml(RunContext& run, const std::string& xml, const std::string& kind);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_TICKET_XML_H_
