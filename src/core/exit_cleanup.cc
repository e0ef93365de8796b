// SPDX-License-Identifier: Apache-2.0
#include "core/exit_cleanup.h"

#include <utility>

namespace vexorec {

namespace {
// Keeps one process-wide action; running it leaves it set, so a further call repeats it.
std::function<void()> g_cleanup;
}  // namespace

void SetExitCleanup(std::function<void()> cleanup) { g_cleanup = std::move(cleanup); }

void RunExitCleanup() {
  if (g_cleanup) g_cleanup();
}

}  // namespace vexorec
