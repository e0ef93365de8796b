// SPDX-License-Identifier: Apache-2.0
#include "soap/soap_text.h"

#include <algorithm>

#include "base/utf8.h"

namespace vexorec {

namespace {

// Rewrites answer text in three independent ways: decoding numeric references above ASCII,
// breaking lines between touching tags, and decoding the five named entities.
// ReadCharacterReference only parses one reference; DecodeCharacterReferences walks the text and
// decides which of them to replace. The functions keep no state, and DecodeCharacterReferences is
// the one that edits its caller's string.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  // The search resumes after the match in the old text, so what `to` puts in is not scanned again
  // within the same pass.
  for (size_t pos; (pos = text.find(from, start)) != std::string::npos; start = pos + from.size()) {
    out.append(text, start, pos - start);
    out.append(to);
  }
  out.append(text, start, std::string::npos);
  text.swap(out);
}

}  // namespace

bool ReadCharacterReference(std::string_view text, size_t* length, long* code_point) {
  if (text.size() < 3 || text[0] != '&' || text[1] != '#') return false;
  size_t i = 2;
  const bool hex = text[i] == 'x' || text[i] == 'X';
  if (hex) ++i;
  long value = 0;
  size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    const char c = text[i];
    int digit = c >= '0' && c <= '9'          ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
    if (digit < 0) break;
    // Digits past the limit are still consumed but no longer added, so a reference of any length
    // cannot overflow value: it stops at 0x10FFFFF at most.
    if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + digit;
  }
  if (digits == 0 || i >= text.size() || text[i] != ';') return false;
  *length = i + 1;
  *code_point = value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ? -1 : value;
  return true;
}

void DecodeCharacterReferences(std::string* utf8) {
  std::string& text = *utf8;
  if (text.find("&#") == std::string::npos) return;
  size_t out = 0;
  auto keep = [&](size_t from, size_t to) {
    // Until the first replacement out equals from and nothing has to move. Afterwards out lies
    // before from, so a forward copy is correct even when the ranges overlap.
    if (out != from) std::copy(text.begin() + from, text.begin() + to, text.begin() + out);
    out += to - from;
  };
  for (size_t in = 0; in < text.size();) {
    const char* closing = text.compare(in, 9, "<![CDATA[") == 0 ? "]]>"
                          : text.compare(in, 4, "<!--") == 0    ? "-->"
                                                                : nullptr;
    if (closing) {
      // Starting after "<!--" keeps the opener's own dashes from serving as the end, as in
      // "<!-->". A section with no end is kept up to the end of the text.
      size_t end = text.find(closing, in + 4);
      end = end == std::string::npos ? text.size() : end + 3;
      keep(in, end);
      in = end;
      continue;
    }
    long code_point = 0;
    size_t length = 0;
    if (text[in] == '&' &&
        ReadCharacterReference(std::string_view(text).substr(in), &length, &code_point) &&
        (code_point < 0 || code_point >= 0x80)) {
      if (code_point < 0) {
        text[out++] = '?';
      } else {
        // Writing in place cannot reach unread input, as a reference is longer than its character:
        // "&#241;" takes 6 bytes and gives 2, "&#65536;" takes 8 and gives 4.
        out += EncodeUtf8(code_point, &text[out]);
      }
      in += length;
      continue;
    }
    keep(in, in + 1);
    ++in;
  }
  text.resize(out);
}

std::string BreakTags(std::string_view text) {
  // Sized exactly first: an answer of many small elements grows by half.
  size_t breaks = 0;
  // The bound is i + 1 < size, not i < size - 1, which would wrap around for an empty text.
  for (size_t i = 0; i + 1 < text.size(); ++i) breaks += text[i] == '>' && text[i + 1] == '<';
  std::string out;
  out.reserve(text.size() + 2 * breaks);
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '>' && i + 1 < text.size() && text[i + 1] == '<') out += "\r\n";
  }
  return out;
}

std::string DecodeEntities(std::string text) {
  ReplaceAll(text, "&lt;", "<");
  ReplaceAll(text, "&gt;", ">");
  ReplaceAll(text, "&quot;", "\"");
  ReplaceAll(text, "&apos;", "'");
  ReplaceAll(text, "&amp;", "&");
  return text;
}

}  // namespace vexorec
