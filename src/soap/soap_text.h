// SPDX-License-Identifier: Apache-2.0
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

// Reads the numeric character reference at the start of `text` ("&#241;",
// "&#xF1;"). False when `text` does not start with a complete one; else
// sets *length to its bytes and *code_point to the character it names, or
// to -1 when it names none (a surrogate, beyond U+10FFFF).
bool ReadCharacterReference(std::string_view text, size_t* length, long* code_point);

// Decodes, in place, every numeric character reference of a UTF-8 XML text
// ("&#241;", "&#xF1;") to a character at or above U+0080 into that
// character's UTF-8 bytes, so that the later conversion to the run's code
// page treats it like the same character written plainly ('?' when the code
// page lacks it). A reference to a code point that is no character
// (a surrogate, beyond U+10FFFF) becomes '?'. References below U+0080 stay
// as they are (the parser decodes them to the same ASCII byte in every code
// page, and "&#60;" must stay markup-safe), and so does everything inside
// CDATA sections and comments. The text never grows.
void DecodeCharacterReferences(std::string* utf8);

}  // namespace vexorec

#endif  // VEXOREC_SOAP_SOAP_TEXT_H_
