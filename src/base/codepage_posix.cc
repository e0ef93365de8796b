// SPDX-License-Identifier: Apache-2.0
// Code-page conversion on Linux: glibc's iconv (codepage.h).
#include <iconv.h>

#include <cerrno>

#include "base/codepage.h"

namespace vexorec {

namespace {

// Length of the well-formed UTF-8 sequence that starts `text` (at most
// `left` bytes); 1 for a byte that starts none, so that a stray byte never
// swallows the bytes after it.
size_t Utf8Length(const char* text, size_t left) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  size_t len = lead >= 0xF0 && lead < 0xF5   ? 4
               : lead >= 0xE0 && lead < 0xF0 ? 3
               : lead >= 0xC2 && lead < 0xE0 ? 2
                                             : 1;
  if (len > left) return 1;
  for (size_t i = 1; i < len; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

std::string Convert(std::string_view text, const char* to, const char* from, bool from_utf8) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  out.resize(text.size() * (from_utf8 ? 1 : 3) + 16);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* dst = out.data();
  size_t out_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dst, &out_left) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      out_left = out.size() - used;
      continue;
    }
    // Invalid or unrepresentable input: one '?' for the whole character.
    size_t skip = from_utf8 ? Utf8Length(in, in_left) : 1;
    if (skip > in_left) skip = in_left;
    in += skip;
    in_left -= skip;
    if (out_left == 0) {
      size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      out_left = out.size() - used;
    }
    *dst++ = '?';
    --out_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(dst - out.data());
  iconv_close(cd);
  return out;
}

}  // namespace

std::string ToUtf8(std::string_view text, const char* charset) {
  return Convert(text, "UTF-8", charset, false);
}

std::string FromUtf8(std::string_view text, const char* charset) {
  return Convert(text, charset, "UTF-8", true);
}

}  // namespace vexorec
