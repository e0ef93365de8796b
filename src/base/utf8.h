// SPDX-License-Identifier: Apache-2.0
// The UTF-8 form of single characters, for the places that build UTF-8
// text a character at a time, and the check of text that should be UTF-8.
#ifndef VEXOREC_BASE_UTF8_H_
#define VEXOREC_BASE_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace vexorec {

// Writes the UTF-8 bytes of `code_point` (a character, U+10FFFF at most)
// at `out`, which has room for four; returns their number.
size_t EncodeUtf8(long code_point, char* out);

// Appends the UTF-8 bytes of `code_point` to *out.
inline void AppendUtf8(long code_point, std::string* out) {
  char bytes[4];
  out->append(bytes, EncodeUtf8(code_point, bytes));
}

// The number of bytes (1 to 4) of the well-formed UTF-8 character that
// starts at text[pos]; 0 when the bytes there are not one: a stray
// continuation byte, a cut or overlong sequence, a surrogate or a value
// past U+10FFFF. `pos` must lie inside `text`.
size_t Utf8CharAt(std::string_view text, size_t pos);

// The number of characters of `text` when all of it is well-formed UTF-8;
// -1 when it is not.
long Utf8Length(std::string_view text);

}  // namespace vexorec

#endif  // VEXOREC_BASE_UTF8_H_
