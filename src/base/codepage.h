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

// The system's own literals are Windows-1252.
inline std::string Cp1252ToUtf8(std::string_view text) { return ToUtf8(text, "WINDOWS-1252"); }

}  // namespace vexorec

#endif  // VEXOREC_BASE_CODEPAGE_H_
