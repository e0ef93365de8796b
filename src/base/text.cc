// SPDX-License-Identifier: Apache-2.0
#include "base/text.h"

namespace vexorec {

namespace {

// `text` without the characters of `front` at its start and of `back` at
// its end.
std::string_view TrimWith(std::string_view text, std::string_view front, std::string_view back) {
  const size_t first = text.find_first_not_of(front);
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first);
  // If only characters of `back` were left, npos + 1 would wrap to 0 and give an empty view.
  return text.substr(0, text.find_last_not_of(back) + 1);
}

}  // namespace

std::string Upper(std::string text) {
  for (char& c : text) {
    // A plain range test does not depend on the locale, and bytes from 0x80 up fall outside it
    // whether char is signed or not.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Trim(std::string_view text) { return std::string(TrimWith(text, " ", " ")); }

std::string TrimTrailingSpaces(std::string text) {
  // For all spaces npos + 1 is 0 and everything goes; with no space at the end the erase starts at
  // size(), which is allowed and removes nothing.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string TrimSpacesAndTabs(std::string_view text) {
  return std::string(TrimWith(text, " \t", " \t"));
}

std::string_view TrimBlanksThenSpaces(std::string_view text) {
  // The result is a view into the caller's text and must not outlive it.
  return TrimWith(text, kBlanks, " ");
}

std::string TrimText(std::string_view text) { return std::string(TrimBlanksThenSpaces(text)); }

bool IsEmptyText(std::string_view text) {
  return text.find_first_not_of(kBlanks) == std::string_view::npos;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace vexorec
