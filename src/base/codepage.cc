// SPDX-License-Identifier: Apache-2.0
#include "base/codepage.h"

#include <cstring>

namespace vexorec {

namespace {

// Lower-case letters of a code page's upper half and their upper-case forms
// in the same code page: the pairs that Unicode case mapping gives where both
// characters are in the code page.
struct CasePair {
  unsigned char lower;
  unsigned char upper;
};

constexpr CasePair kCp437Pairs[] = {
    {0x81, 0x9A},  // u diaeresis
    {0x82, 0x90},  // e acute
    {0x84, 0x8E},  // a diaeresis
    {0x86, 0x8F},  // a ring
    {0x87, 0x80},  // c cedilla
    {0x91, 0x92},  // ae
    {0x94, 0x99},  // o diaeresis
    {0xA4, 0xA5},  // n tilde
    {0xE5, 0xE4},  // sigma
    {0xED, 0xE8},  // phi
};

constexpr CasePair kCp850Pairs[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
    {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
    {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
    {0x97, 0xEB}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0}, {0xA3, 0xE9},
    {0xA4, 0xA5}, {0xC6, 0xC7}, {0xD0, 0xD1}, {0xD5, 'I'},  {0xE4, 0xE5}, {0xE7, 0xE8},
    {0xEC, 0xED},
};

template <size_t N>
unsigned char UpperByPairs(unsigned char c, const CasePair (&pairs)[N]) {
  for (const CasePair& pair : pairs) {
    if (pair.lower == c) return pair.upper;
  }
  return c;
}

}  // namespace

std::string UpperInCodePage(std::string text, const char* charset) {
  const bool cp437 = std::strcmp(charset, "CP437") == 0;
  const bool cp850 = std::strcmp(charset, "CP850") == 0;
  for (char& ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') {
      c = static_cast<unsigned char>(c - 'a' + 'A');
    } else if (c >= 0x80 && cp850) {
      c = UpperByPairs(c, kCp850Pairs);
    } else if (c >= 0x80 && cp437) {
      c = UpperByPairs(c, kCp437Pairs);
    }
    ch = static_cast<char>(c);
  }
  return text;
}

}  // namespace vexorec
