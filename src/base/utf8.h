// The UTF-8 form of single characters, for the places that build UTF-8
// text a character at a time.
#ifndef VEXOREC_BASE_UTF8_H_
#define VEXOREC_BASE_UTF8_H_

#include <cstddef>
#include <string>

namespace vexorec {

// Writes the UTF-8 bytes of `code_point` (a character, U+10FFFF at most)
// at `out`, which has room for four; returns their number.
size_t EncodeUtf8(long code_point, char* out);

// Appends the UTF-8 bytes of `code_point` to *out.
inline void AppendUtf8(long code_point, std::string* out) {
  char bytes[4];
  out->append(bytes, EncodeUtf8(code_point, bytes));
}

}  // namespace vexorec

#endif  // VEXOREC_BASE_UTF8_H_
