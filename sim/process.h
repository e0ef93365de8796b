// SPDX-License-Identifier: Apache-2.0
// What afip-sim asks of its own process: loading rules, requests to stop
// and the machine's name. The operating system's side lives in
// process_posix.cc and process_win.cc.
#ifndef AFIPSIM_PROCESS_H_
#define AFIPSIM_PROCESS_H_

#include <functional>
#include <string>

namespace afipsim {

// The first call of main. Windows: libraries the process loads by name come
// from System32 only, never from the current folder or the program's own.
// Elsewhere nothing.
void HardenProcess();

// A write to a connection its peer has closed fails instead of ending the
// process (SIGPIPE on POSIX; Windows has no such signal).
void IgnoreBrokenPipes();

// Takes the requests to stop the program away from their default, which
// ends the process at once: SIGINT and SIGTERM on POSIX (call this before
// any thread starts, so that every thread inherits it), Ctrl+C, Ctrl+Break
// and the closing of the console on Windows.
void CatchStopRequests();

// Calls stop once, on a thread of its own, when a stop request comes.
// CatchStopRequests must have been called.
void OnStopRequest(std::function<void()> stop);

// The machine's host name, "" when it cannot be had.
std::string HostName();

}  // namespace afipsim

#endif  // AFIPSIM_PROCESS_H_
