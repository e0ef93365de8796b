// Text rewrites applied to SOAP answers before they are stored or read.
#ifndef VEXOREC_SOAP_SOAP_TEXT_H_
#define VEXOREC_SOAP_SOAP_TEXT_H_

#include <string>
#include <string_view>

namespace vexorec {

// Inserts CR LF wherever a '>' is immediately followed by a '<', in one
// left-to-right pass; anything between the two (even a blank) prevents it.
std::string BreakTags(std::string_view text);

// Decodes the five predefined entities one after the other, each over the
// whole text: "&lt;", "&gt;", "&quot;", "&apos;", then "&amp;". As "&amp;"
// comes last, an escaped entity loses one level only ("&amp;lt;" gives
// "&lt;"). Numeric character references are left as they are.
std::string DecodeEntities(std::string text);

}  // namespace vexorec

#endif  // VEXOREC_SOAP_SOAP_TEXT_H_
