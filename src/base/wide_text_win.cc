// SPDX-License-Identifier: Apache-2.0
#include "base/wide_text.h"

#include <windows.h>

namespace vexorec {

// Converts text between code pages and UTF-16 with two system calls each way: the first measures,
// the second fills a string of that size. Lengths are passed explicitly, so embedded NULs survive
// and no terminator is added. Empty text returns early because the system calls reject a zero
// length.
std::wstring WideFrom(unsigned code_page, const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string NarrowTo(unsigned code_page, const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string Utf8From(const std::wstring& text) { return NarrowTo(CP_UTF8, text); }

}  // namespace vexorec
