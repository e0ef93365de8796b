// SPDX-License-Identifier: Apache-2.0
#include "base/program_search.h"

#include <cctype>

namespace vexorec {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsoluteWindowsPath(const std::string& path) {
  // The cast matters: isalpha is undefined for a negative char, which a UTF-8 byte can be.
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      IsSeparator(path[2])) {
    return true;
  }
  return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

}  // namespace

std::vector<std::string> AbsoluteSearchFolders(const std::string& path_list, PathRules rules) {
  const bool windows = rules == PathRules::kWindows;
  const char list_separator = windows ? ';' : ':';
  std::vector<std::string> folders;
  size_t start = 0;
  // The last entry sets start to size() + 1, which ends the loop: "/a:" gives "/a", then an empty
  // entry at start 3, then stops at 4.
  while (start <= path_list.size()) {
    size_t end = path_list.find(list_separator, start);
    if (end == std::string::npos) end = path_list.size();
    std::string entry = path_list.substr(start, end - start);
    start = end + 1;
    // A lone quote is both front and back; without the size check its length minus 2 would wrap
    // around.
    if (windows && entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
      entry = entry.substr(1, entry.size() - 2);
    }
    if (windows ? IsAbsoluteWindowsPath(entry) : (!entry.empty() && entry[0] == '/')) {
      folders.push_back(entry);
    }
  }
  return folders;
}

}  // namespace vexorec
