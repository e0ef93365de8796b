// SPDX-License-Identifier: Apache-2.0
#include "rec/answer_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/output_files.h"

namespace vexorec {

// Converts answer texts into numbers, padded numbers and bytes, and writes the QR image. Number
// parsing is lenient: it skips leading blanks, takes a sign, digits and one point, and stops at
// anything else, so "12.5kg" gives 12.5 and a text without digits 0. ZeroPadded builds on it.
double NumericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
  bool point = false;
  bool digits = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!digits) return 0;
  return std::strtod(number.c_str(), nullptr);
}

// Rounds half away from zero, then pads: "7.5" at width 4 gives "0008". A wider number keeps all
// its digits.
std::string ZeroPadded(std::string_view text, int width) {
  double value = std::round(NumericValue(text));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%0*.0f", width, value);
  return buffer;
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned int bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+') {
      v = 62;
    } else if (c == '/') {
      v = 63;
    } else {
      // Padding and line breaks are skipped. "TQ==" yields 12 bits: eight make "M" and the last
      // four are dropped.
      continue;
    }
    bits = (bits << 6) | static_cast<unsigned int>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

bool WriteQrImage(Env* env, const std::string& path, const std::string& image) {
  return WriteWhole(env, path, image);
}

}  // namespace vexorec
