// SPDX-License-Identifier: Apache-2.0
#include <signal.h>
#include <unistd.h>

#include "base/kill_point.h"

namespace vexorec {

void KillThisProcess() {
  kill(getpid(), SIGKILL);
  _exit(kKilledStatus);  // not reached
}

}  // namespace vexorec
