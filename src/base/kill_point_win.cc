// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "base/kill_point.h"

namespace vexorec {

void KillThisProcess() {
  TerminateProcess(GetCurrentProcess(), kKilledStatus);
  ExitProcess(kKilledStatus);  // not reached
}

}  // namespace vexorec
