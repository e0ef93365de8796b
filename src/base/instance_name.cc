/*
 * Folds a copy of the path byte by byte, leaving non-ASCII UTF-8 bytes unchanged, and puts
 * namespace and SID before it.
 */
#include "base/instance_name.h"

namespace vexorec {

std::string InstanceMutexName(const std::string& user_sid, const std::string& exe_path) {
  std::string path = exe_path;
  for (char& c : path) {
    if (c == '\\' || c == '/') {
      c = '_';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return "Local\\" + user_sid + "_" + path;
}

}  // namespace vexorec
