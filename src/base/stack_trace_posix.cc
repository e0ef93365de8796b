// The call stack on Linux: boost's stack trace, header-only over GCC's
// libbacktrace, which names routines, lines and files from the program's
// own debug information.
#include <dlfcn.h>

#include <boost/stacktrace.hpp>
#include <string>
#include <vector>

#include "base/stack_trace.h"

namespace vexorec {

namespace {

// Whether `address` lies in the program's own executable rather than in a
// shared library (the C and C++ runtimes, the unwinder, the sanitizers).
bool InOwnProgram(const void* address) {
  static const void* const own_base = [] {
    Dl_info info{};
    return dladdr(reinterpret_cast<const void*>(&InOwnProgram), &info) ? info.dli_fbase : nullptr;
  }();
  Dl_info info{};
  return own_base && dladdr(address, &info) && info.dli_fbase == own_base;
}

}  // namespace

StackTrace::StackTrace() {
  // Skips this constructor: frame 0 is the routine that makes the object.
  const boost::stacktrace::stacktrace trace(1, static_cast<std::size_t>(-1));
  for (const boost::stacktrace::frame& frame : trace) {
    frames_.push_back(const_cast<void*>(frame.address()));
  }
}

// Frames are cut by position, not by name (a release build cannot name the
// runtime's frames): frame 0 goes, then the frames through which the
// runtime delivered the error (throw and terminate machinery, the signal
// trampoline, raise), which all lie outside the program.
std::vector<StackFrame> StackTrace::ErrorFrames() const {
  size_t start = 1;
  while (start < frames_.size() && !InOwnProgram(frames_[start])) ++start;
  std::vector<StackFrame> frames;
  for (size_t i = start; i < frames_.size(); ++i) {
    const boost::stacktrace::frame frame(frames_[i]);
    std::string name = frame.name();
    if (name.rfind("__libc_start", 0) == 0 || name == "_start") break;
    frames.push_back({name, static_cast<unsigned long>(frame.source_line()), frame.source_file()});
    if (name == "main") break;
  }
  return frames;
}

}  // namespace vexorec
