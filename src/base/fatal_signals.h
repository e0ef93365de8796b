// SPDX-License-Identifier: Apache-2.0
// The fatal faults of the process, handed to one handler: on Linux the
// signals SIGSEGV, SIGFPE, SIGBUS, SIGILL and SIGABRT (fatal_signals_posix.cc);
// on Windows an unhandled hardware exception or an abort, reported as the
// Linux signal of the same fault (fatal_signals_win.cc), so that the
// runtime error log reads alike on both.
#ifndef VEXOREC_BASE_FATAL_SIGNALS_H_
#define VEXOREC_BASE_FATAL_SIGNALS_H_

namespace vexorec {

// Installs `handler` for the faults, called with the signal number (11
// segmentation fault, 8 arithmetic, 7 bus error, 4 illegal instruction, 6
// abort). The handler runs once, on a stack of its own where the platform
// has one, and must not return.
void InstallFatalSignalHandler(void (*handler)(int signo));

}  // namespace vexorec

#endif  // VEXOREC_BASE_FATAL_SIGNALS_H_
