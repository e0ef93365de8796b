// SPDX-License-Identifier: Apache-2.0
// A last action before the process ends on a runtime error: the handler of
// runtime errors runs it, so that a subsystem below the handler (the SQL
// source's connection) can be closed without knowing the handler.
#ifndef VEXOREC_CORE_EXIT_CLEANUP_H_
#define VEXOREC_CORE_EXIT_CLEANUP_H_

#include <functional>

namespace vexorec {

// Replaces the action (an empty function removes it).
void SetExitCleanup(std::function<void()> cleanup);

// Runs the action, if one is set. Safe to call more than once.
void RunExitCleanup();

}  // namespace vexorec

#endif  // VEXOREC_CORE_EXIT_CLEANUP_H_
