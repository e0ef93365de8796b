// SPDX-License-Identifier: Apache-2.0
#include "base/temp_names.h"

namespace vexorec {

// Builds a temporary name and reads the writer's process id back out of one. The reader works from
// the end, so dots in the replaced file's own name do no harm: the stem ".a.b.12.3" gives 12.
std::string TempName(const std::string& name, long pid, unsigned long count) {
  return "." + name + "." + std::to_string(pid) + "." + std::to_string(count) + kTempSuffix;
}

long TempWriterPid(const std::string& name) {
  const size_t suffix = sizeof kTempSuffix - 1;
  if (name.size() <= suffix + 1 || name[0] != '.' ||
      name.compare(name.size() - suffix, suffix, kTempSuffix) != 0) {
    return 0;
  }
  std::string stem = name.substr(0, name.size() - suffix);  // ".name.pid.n"
  size_t count_dot = stem.rfind('.');
  if (count_dot == std::string::npos || count_dot == 0) return 0;
  size_t pid_dot = stem.rfind('.', count_dot - 1);
  if (pid_dot == std::string::npos || pid_dot == 0) return 0;
  std::string pid = stem.substr(pid_dot + 1, count_dot - pid_dot - 1);
  // Nine digits at most fit a 32-bit long, so stol cannot throw.
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) {
    return 0;
  }
  return std::stol(pid);
}

}  // namespace vexorec
