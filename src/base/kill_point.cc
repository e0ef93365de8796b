// SPDX-License-Identifier: Apache-2.0
#include "base/kill_point.h"

#include <atomic>
#include <cstdlib>

namespace vexorec {

namespace {

// The step VEXOREC_KILL_AT_STEP names, read once; 0 when unset or not a
// positive number.
long KillStep() {
  static const long step = [] {
    const char* text = std::getenv("VEXOREC_KILL_AT_STEP");
    if (text == nullptr || *text == '\0') return 0L;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return *end == '\0' && n > 0 ? n : 0L;
  }();
  return step;
}

std::atomic<long> steps{0};

}  // namespace

void KillPoint() {
  const long at = KillStep();
  if (++steps == at && at > 0) KillThisProcess();
}

}  // namespace vexorec
