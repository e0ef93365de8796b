// SPDX-License-Identifier: Apache-2.0
#include <signal.h>

#include <initializer_list>

#include "base/fatal_signals.h"

namespace vexorec {

void InstallFatalSignalHandler(void (*handler)(int signo)) {
  static char alt_stack[1 << 20];  // The stack walk needs room.
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = handler;
  // On its own stack the handler can still run after a stack overflow; SA_RESETHAND restores the
  // default action on entry, so a second fault of that signal ends the process.
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int signo : {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT}) sigaction(signo, &sa, nullptr);
}

}  // namespace vexorec
