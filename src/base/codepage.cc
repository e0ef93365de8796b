#include "base/codepage.h"

#include <iconv.h>
#include <cerrno>

namespace vexorec {

namespace {

// Length of the UTF-8 sequence that starts with `lead`; 1 for a stray byte.
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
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
    size_t skip = from_utf8 ? Utf8Length(static_cast<unsigned char>(*in)) : 1;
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
