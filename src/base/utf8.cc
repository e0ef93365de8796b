// SPDX-License-Identifier: Apache-2.0
#include "base/utf8.h"

namespace vexorec {

// Converts code points to UTF-8 and checks existing UTF-8. Encoding picks the length by range,
// then spreads the bits six at a time: U+20AC becomes E2 82 AC. Utf8Length walks the text through
// Utf8CharAt, which rebuilds each code point to judge it. EncodeUtf8 does no such check, so
// callers must pass a valid character.
size_t EncodeUtf8(long code_point, char* out) {
  auto byte = [](long v) { return static_cast<char>(v); };
  if (code_point < 0x80) {
    out[0] = byte(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = byte(0xC0 | (code_point >> 6));
    out[1] = byte(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = byte(0xE0 | (code_point >> 12));
    out[1] = byte(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = byte(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = byte(0xF0 | (code_point >> 18));
  out[1] = byte(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = byte(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = byte(0x80 | (code_point & 0x3F));
  return 4;
}

size_t Utf8CharAt(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  size_t length;
  long code_point;
  if (lead < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, so starting at C2 spares two-byte sequences the
  // check below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return 0;
  }
  // This must come before the loop, which reads up to length - 1 bytes past the lead.
  if (text.size() - pos < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  // E0 80 AF, for example, decodes to 0x2F, below 0x800, and is refused.
  const bool overlong =
      (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (overlong || surrogate || code_point > 0x10FFFF) return 0;
  return length;
}

long Utf8Length(std::string_view text) {
  long characters = 0;
  for (size_t pos = 0; pos < text.size(); ++characters) {
    const size_t length = Utf8CharAt(text, pos);
    // Stopping here also keeps the loop from standing still on a zero length.
    if (length == 0) return -1;
    pos += length;
  }
  return characters;
}

}  // namespace vexorec
