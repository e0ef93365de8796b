// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <csignal>

#include "base/fatal_signals.h"

namespace vexorec {

namespace {

void (*g_handler)(int) = nullptr;

// A hardware exception no code handles, reported as the Linux signal of the
// same fault. (The call stack leaves this filter and OnAbort out by name.)
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  int signo = 11;
  switch (info->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
      signo = 8;
      break;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      signo = 4;
      break;
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      signo = 7;
      break;
  }
  g_handler(signo);
  return EXCEPTION_EXECUTE_HANDLER;
}

void OnAbort(int) { g_handler(6); }

}  // namespace

void InstallFatalSignalHandler(void (*handler)(int signo)) {
  g_handler = handler;
  SetUnhandledExceptionFilter(OnUnhandledException);
  std::signal(SIGABRT, OnAbort);
}

}  // namespace vexorec
