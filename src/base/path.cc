// SPDX-License-Identifier: Apache-2.0
#include "base/path.h"

namespace vexorec {

std::string FolderOf(const std::string& path) {
  size_t pos = path.find_last_of("\\/:");
  // The separator is kept, so a file name can be appended directly; "C:a.pfx" gives "C:", without
  // a slash that would mean the root.
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

bool IsAbsolutePath(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() > 1 && path[1] == ':';
}

}  // namespace vexorec
