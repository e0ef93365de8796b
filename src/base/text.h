// SPDX-License-Identifier: Apache-2.0
// The text helpers every folder shares: ASCII case mapping and the trims.
// A blank is a space, a tab, a carriage return or a line feed; each trim
// says which of them it removes, because the fields the program reads and
// writes were always trimmed so (a fixed field's padding is spaces only).
#ifndef VEXOREC_BASE_TEXT_H_
#define VEXOREC_BASE_TEXT_H_

#include <string>
#include <string_view>

namespace vexorec {

// The blanks: space, tab, carriage return and line feed.
inline constexpr std::string_view kBlanks = " \t\r\n";

// `text` with the ASCII letters mapped to upper or lower case; every other
// byte (a Windows-1252 letter included) stays as it is.
std::string Upper(std::string text);
std::string Lower(std::string text);

// `text` without the spaces at either end (other blanks stay): the padding
// of fixed fields and of the parameter positions.
std::string Trim(std::string_view text);

// `text` without the spaces at its end (other blanks stay).
std::string TrimTrailingSpaces(std::string text);

// `text` without spaces and tabs at either end (CR and LF stay): the
// trimming of INI-file lines, keys and values.
std::string TrimSpacesAndTabs(std::string_view text);

// `text` without blanks at its start and without spaces at its end: the
// trimming of values read from AFIP's answers, whose end is where the
// answer's markup put it.
std::string_view TrimBlanksThenSpaces(std::string_view text);

// TrimBlanksThenSpaces as a string: the trimming of values inserted into
// requests and of codes shown in boxes.
std::string TrimText(std::string_view text);

// True when `text` holds only blanks (or nothing). "0" is not empty.
bool IsEmptyText(std::string_view text);

// True when `part` stands anywhere in `text`, byte for byte.
bool Contains(std::string_view text, std::string_view part);

}  // namespace vexorec

#endif  // VEXOREC_BASE_TEXT_H_
