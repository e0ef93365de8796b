// SPDX-License-Identifier: Apache-2.0
// The Linux kernel's generator (getrandom: blocks only until it is first
// seeded at boot). The Windows build has its own (system_random_win.cc).
#include <sys/random.h>

#include <cerrno>

#include "base/system_random.h"

namespace vexorec {

bool SystemRandomBytes(size_t size, std::string* out) {
  out->assign(size, '\0');
  size_t got = 0;
  while (got < size) {
    ssize_t n = getrandom(out->data() + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out->clear();
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace vexorec
