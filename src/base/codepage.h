// SPDX-License-Identifier: Apache-2.0
// Conversion of the run's single-byte texts to and from UTF-8 (iconv).
// Characters the target cannot hold, and bytes that are not valid in the
// source, become '?'; a conversion never fails.
#ifndef VEXOREC_BASE_CODEPAGE_H_
#define VEXOREC_BASE_CODEPAGE_H_

#include <string>
#include <string_view>

namespace vexorec {

// `charset` is an iconv name: "CP437", "CP850", "WINDOWS-1252".
std::string ToUtf8(std::string_view text, const char* charset);
std::string FromUtf8(std::string_view text, const char* charset);

// Upper-cases a text held in `charset`: the ASCII letters, and the other
// letters whose upper-case form the same code page holds ("CP850": n tilde
// 0xA4 -> 0xA5, u acute 0xA3 -> 0xE9, ...; "CP437" has fewer such forms).
// Every other byte stays, so letters without an upper-case form in the code
// page are kept as they are. Charsets other than those two upper-case ASCII
// only.
std::string UpperInCodePage(std::string text, const char* charset);

// The system's own literals are Windows-1252.
inline std::string Cp1252ToUtf8(std::string_view text) { return ToUtf8(text, "WINDOWS-1252"); }

}  // namespace vexorec

#endif  // VEXOREC_BASE_CODEPAGE_H_
