// SPDX-License-Identifier: Apache-2.0
// The call stack the runtime error log reports: taken by a handler entry
// point, read as the routines through which the error arose. Each platform
// reads it its own way: stack_trace_posix.cc with boost's stack trace over
// libbacktrace (linked into the program, run only on this error path),
// stack_trace_win.cc from the executable's own COFF symbol table (read
// through the Env), with dbghelp as the fallback.
#ifndef VEXOREC_BASE_STACK_TRACE_H_
#define VEXOREC_BASE_STACK_TRACE_H_

#include <string>
#include <vector>

namespace vexorec {

// One routine of a call stack.
struct StackFrame {
  std::string name;        // demangled, with namespaces and parameter list
  unsigned long line = 0;  // source line; 0 when unknown
  std::string file;        // source file; "" when unknown
};

// The calling thread's stack, taken when the object is made.
class StackTrace {
 public:
  // Takes the stack; frame 0 is the routine that makes the object (a
  // handler entry point, itself never inlined).
  [[gnu::noinline]] StackTrace();

  // The routines from the one where the error arose outwards, up to and
  // including main: frame 0 and the frames through which the system and the
  // runtime delivered the error (throw and terminate machinery, signal
  // trampoline, exception filters) are left out, as is what lies below main.
  std::vector<StackFrame> ErrorFrames() const;

 private:
  std::vector<void*> frames_;
};

}  // namespace vexorec

#endif  // VEXOREC_BASE_STACK_TRACE_H_
